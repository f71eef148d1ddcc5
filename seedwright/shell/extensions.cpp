#include "shell/extensions.h"

namespace seedwright {

// The areas built into this program register here. This build carries the
// shell and the file manager only: no Name Editor, no Quick Name window and
// no generator parts yet.
Extensions builtInExtensions() { return Extensions{}; }

} // namespace seedwright
