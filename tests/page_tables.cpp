// Prints the tables the web page asks of its module, from the same C++ the module is built of:
// the browser tests compare them with what the page took.
#include "devices/web/page_tables.h"

#include <cstdio>

int main() {
  std::puts(PageTablesJson().c_str());
  return 0;
}
