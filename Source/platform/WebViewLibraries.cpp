#include "platform/WebViewLibraries.h"

#include <dlfcn.h>
#include <mutex>

namespace platform
{
    WebViewLibrariesPinned::WebViewLibrariesPinned()
    {
        static std::once_flag onceAProcess;
        std::call_once (onceAProcess, []
        {
            // The names the framework opens. A library that is missing stays
            // missing: the framework then shows no page, as before.
            for (const char* name : { "libgtk-3.so", "libwebkit2gtk-4.0.so" })
                if (void* handle = dlopen (name, RTLD_LAZY | RTLD_NODELETE))
                    dlclose (handle);   // only the count: the library stays
        });
    }
}
