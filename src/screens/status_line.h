// Row 25 during play: moves taken, the allowance and the reversed title tag.
#pragma once

void ShowStatus();
