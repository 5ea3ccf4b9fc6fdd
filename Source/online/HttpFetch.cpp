#include "online/HttpFetch.h"

namespace
{
    // A POST carries the URL's parameters in its body, before its own data,
    // escaped as they would be in the address.
    std::string postBody (const juce::URL& url, const juce::MemoryBlock& postData)
    {
        juce::String parameters;
        const auto& names = url.getParameterNames();
        const auto& values = url.getParameterValues();

        for (int i = 0; i < names.size(); ++i)
        {
            if (i > 0)
                parameters << '&';

            parameters << juce::URL::addEscapeChars (names[i], true);

            if (values[i].isNotEmpty())
                parameters << '=' << juce::URL::addEscapeChars (values[i], true);
        }

        std::string body (parameters.toRawUTF8(), parameters.getNumBytesAsUTF8());
        body.append (static_cast<const char*> (postData.getData()), postData.getSize());
        return body;
    }
}

HttpFetch::Reply HttpFetch::perform (const juce::URL& url, int timeoutMs, size_t maximumReplyBytes)
{
    using Outcome = platform::HttpExchange::Outcome;

    const auto postData = url.getPostDataAsMemoryBlock();
    const bool isPost = postData.getSize() > 0;

    platform::HttpExchange::Request request;
    request.address = url.toString (! isPost).toStdString();
    request.connectTimeoutMs = timeoutMs;
    request.deadlineMs = exchangeDeadlineMs;
    request.maximumReplyBytes = maximumReplyBytes;

    if (isPost)
        request.postData = postBody (url, postData);

    const auto result = exchange.perform (request);

    Reply reply;
    reply.opened = result.statusCode > 0;
    reply.statusCode = result.statusCode;
    reply.complete = result.outcome == Outcome::complete;
    reply.timedOut = result.outcome == Outcome::timedOut;

    if (reply.complete)
        reply.body = textFromBytes (result.body.data(), result.body.size());

    return reply;
}

juce::String HttpFetch::textFromBytes (const void* data, size_t numBytes)
{
    const auto* text = static_cast<const char*> (data);

    if (juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return juce::String::fromUTF8 (text, (int) numBytes);

    // Malformed UTF-8 would mislead the framework's text handling: each byte
    // becomes the character of that number instead (a zero byte ends no
    // text, and is left out), written as UTF-8 in one pass.
    std::string utf8;
    utf8.reserve (numBytes * 2);

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto byte = (unsigned char) text[i];

        if (byte == 0)
            continue;

        if (byte < 0x80)
        {
            utf8 += (char) byte;
        }
        else
        {
            utf8 += (char) (0xc0 | (byte >> 6));
            utf8 += (char) (0x80 | (byte & 0x3f));
        }
    }

    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}
