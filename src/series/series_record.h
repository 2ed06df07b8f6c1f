// The best score of this run and the initials of whoever made or tied it.
#pragma once

#include <string>

void UpdateSeriesRecord();
std::string ReadInitials();
