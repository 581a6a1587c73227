#pragma once

namespace gx {

// Shows an alert with the title and message (null: no text) and one "OK"
// button; returns at once.
void GxMessageBox(const char* message, const char* title);

}  // namespace gx
