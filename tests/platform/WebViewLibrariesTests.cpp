#include "platform/WebViewLibraries.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// Once a web view was made, GTK and WebKit stay loaded even when every
// handle to them is closed (the framework closes its own at shutdown, while
// threads they started still run). Each test runs in a fresh process, where
// nothing else holds them.
TEST (WebViewLibraries, StayLoadedWhenEveryHandleIsClosed)
{
    for (const char* name : { "libgtk-3.so", "libwebkit2gtk-4.0.so" })
    {
        SCOPED_TRACE (name);
        if (dlopen (name, RTLD_LAZY | RTLD_NOLOAD) != nullptr)
            GTEST_SKIP() << "already loaded by this process";
    }

    const platform::WebViewLibrariesPinned pinned;

    for (const char* name : { "libgtk-3.so", "libwebkit2gtk-4.0.so" })
    {
        SCOPED_TRACE (name);
        void* handle = dlopen (name, RTLD_LAZY);
        if (handle == nullptr)
            GTEST_SKIP() << "not installed here";

        dlclose (handle);
        void* stillThere = dlopen (name, RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_NE (stillThere, nullptr);
        if (stillThere != nullptr)
            dlclose (stillThere);
    }
}
