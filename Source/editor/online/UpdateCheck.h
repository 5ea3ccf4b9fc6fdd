#pragma once

#include "online/RequestThread.h"

#include <functional>

// Whether a newer version of the instrument exists: a probe of the service,
// then the latest version ("verifyversion.asp?PID=MRV2" below the service's
// base address) compared with our own by the framework's natural comparison
// (runs of digits as numbers). Both block their thread: never the message
// thread.
namespace UpdateCheck
{
    constexpr const char* productCode = "MRV2";
    constexpr const char* ownVersion = "2.3.1";

    constexpr int probeTimeoutMs = 1000;
    constexpr int checkTimeoutMs = 2000;

    // The states checkForUpdate reports.
    enum State
    {
        noAnswer = 0,
        newerVersionExists = 1,
        upToDate = 2
    };

    juce::String checkAddress();

    // True when the service's base address answers with status 200 (its body
    // is not read).
    bool isOnline (HttpFetch& fetch);
    bool isOnline();

    // state: noAnswer when the request failed or the reply is empty or not a
    // version number (digits and dots, such as 2.4.0; anything else is no
    // answer rather than a version to report); the message then keeps its
    // value. Otherwise newerVersionExists with "A new update is available
    // (version: 2.4.0)." or upToDate with "You're up to date.\nVersion: 2.3.1".
    void checkForUpdate (HttpFetch& fetch, int& state, juce::String& message);
    void checkForUpdate (int& state, juce::String& message);

    bool isVersionText (const juce::String& text);

    // "A new update is available (version: 2.4.0)." for 2.4.0, and back: the
    // version such a message tells of (empty for any other text).
    juce::String newerVersionMessage (const juce::String& version);
    juce::String versionToldBy (const juce::String& message);
}

// The check as the editor runs it, once, after it has opened: on a thread
// named "UpdateCheck", the probe and then the check; the result reaches
// onResult on the message thread, unless the probe found no service (then
// nothing happens). Deleting it cancels the check without waiting for its
// thread.
class UpdateCheckTask
{
public:
    UpdateCheckTask() = default;
    ~UpdateCheckTask();

    std::function<void (int state, const juce::String& message)> onResult;

    // Message thread.
    void start();

private:
    RequestThread request { "UpdateCheck", RequestThread::Ending::detached };

    JUCE_DECLARE_NON_COPYABLE (UpdateCheckTask)
};
