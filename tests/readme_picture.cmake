# Fails when the picture in README.md is not what screen_picture prints now.
execute_process(COMMAND ${PICTURE} OUTPUT_VARIABLE picture RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "screen_picture failed: ${status}")
endif()
file(READ ${README} readme)
string(FIND "${readme}" "```text\n${picture}```" found)
if(found EQUAL -1)
  message(FATAL_ERROR "README.md's picture of the screen is out of date: paste the output of "
                      "screen_picture between its ```text fences")
endif()
