#pragma once

namespace window {

// Gives the running application its name, version, publisher and desktop id, the same fields
// that the Windows version record carries. Call once the QApplication exists.
void describeApplication();

} // namespace window
