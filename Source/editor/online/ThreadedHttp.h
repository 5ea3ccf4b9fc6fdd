#pragma once

#include "online/RequestThread.h"

#include <functional>

// The cloud upload: one request to the cloud script, started at
// construction on a thread named "ThreadedHttp"; a POST of postData (its
// UTF-8 bytes), or a GET when postData is empty. onResult receives, once, on
// the message thread, the reply body when the status is 200, cut on the
// request's thread to what the message box shows (ServiceText::forMessage),
// and cloudErrorText otherwise. Its owner keeps it until the next upload
// replaces it or the owner goes; deleting it cancels the request without
// waiting for the thread, which ends by itself, and its result is then never
// delivered.
class ThreadedHttp
{
public:
    ThreadedHttp (const juce::String& postData, std::function<void (juce::String)> onResult);
    ~ThreadedHttp();

    bool isRunning() const { return request.isBusy(); }

private:
    RequestThread request { "ThreadedHttp", RequestThread::Ending::detached };

    JUCE_DECLARE_NON_COPYABLE (ThreadedHttp)
};
