#include "app/process/parent_console.h"

#include <fcntl.h>

namespace pathwick {

bool stream_missing(FILE* stream) {
    const int descriptor = fileno(stream);
    return descriptor < 0 || ::fcntl(descriptor, F_GETFD) == -1;
}

// A Linux program has its parent's streams from the start.
void use_the_parent_console() {}

}  // namespace pathwick
