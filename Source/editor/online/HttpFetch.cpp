#include "editor/online/HttpFetch.h"

#include <memory>

HttpFetch::Reply HttpFetch::perform (const juce::URL& url, int timeoutMs, size_t maximumReplyBytes)
{
    Reply reply;
    std::unique_ptr<juce::WebInputStream> stream;

    {
        const std::lock_guard<std::mutex> guard (streamLock);

        if (cancelled)
            return reply;

        stream = std::make_unique<juce::WebInputStream> (url, url.getPostDataAsMemoryBlock().getSize() > 0);
        current = stream.get();
    }

    stream->withConnectionTimeout (timeoutMs);

    if (stream->connect (nullptr) && ! stream->isError() && ! cancelled)
    {
        reply.opened = true;
        reply.statusCode = stream->getStatusCode();

        const auto announcedLength = stream->getTotalLength();
        bool withinBound = announcedLength < 0 || (juce::uint64) announcedLength <= maximumReplyBytes;

        juce::MemoryBlock body;
        char buffer[16384];

        while (withinBound && ! cancelled && ! stream->isExhausted())
        {
            const int bytesRead = stream->read (buffer, (int) sizeof (buffer));

            if (bytesRead <= 0)
                break;

            if (body.getSize() + (size_t) bytesRead > maximumReplyBytes)
                withinBound = false;
            else
                body.append (buffer, (size_t) bytesRead);
        }

        // A transfer that broke off midway reports an error on the stream.
        reply.complete = withinBound && ! cancelled && ! stream->isError();

        if (reply.complete)
            reply.body = textFromBytes (body.getData(), body.getSize());
    }

    {
        const std::lock_guard<std::mutex> guard (streamLock);
        current = nullptr;
    }

    return reply;
}

void HttpFetch::cancel()
{
    const std::lock_guard<std::mutex> guard (streamLock);
    cancelled = true;

    if (current != nullptr)
        current->cancel();
}

void HttpFetch::reset()
{
    const std::lock_guard<std::mutex> guard (streamLock);
    cancelled = false;
}

juce::String HttpFetch::textFromBytes (const void* data, size_t numBytes)
{
    const auto* text = static_cast<const char*> (data);

    if (juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return juce::String::fromUTF8 (text, (int) numBytes);

    // Malformed UTF-8 would mislead the framework's text handling: each byte
    // becomes the character of that number instead.
    juce::String latin1;
    latin1.preallocateBytes (numBytes * 2);

    for (size_t i = 0; i < numBytes; ++i)
        latin1 += (juce::juce_wchar) (juce::uint8) text[i];

    return latin1;
}
