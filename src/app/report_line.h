#pragma once

// One line on standard error: the fixed text, then the detail (often SDL's
// error text), then a newline; flushed at once.
void reportLine(const char* fixedText, const char* detail = "");
