#include "ui/theme/fontpreload.h"

#include <dlfcn.h>

FontPreload::FontPreload() {
    // The toolkit's own font library, already loaded with it; without one there is nothing to
    // load ahead, and the toolkit loads whatever it uses when it first needs it.
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (init)
        m_loading = std::jthread([init] { init(); });
}

void FontPreload::wait() {
    if (m_loading.joinable())
        m_loading.join();
}
