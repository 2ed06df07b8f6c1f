// The fanfare, the revealed beast and the find message.
#pragma once

void CelebrateFind();
