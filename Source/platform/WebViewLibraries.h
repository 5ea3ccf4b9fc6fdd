#pragma once

// The framework's Linux web view opens GTK and WebKit itself (they are not
// linked with us, so a host that never shows a web view never loads them)
// and closes them again at shutdown. Closing unmaps them while threads they
// started in this process still run, which crashed the process on its way
// out. Made before a web view, this pins them: once opened, they stay for
// the life of the process, as linked libraries would.
namespace platform
{
    class WebViewLibrariesPinned
    {
    public:
        WebViewLibrariesPinned();
    };
}
