#include "editor/online/OnlineTestSupport.h"
#include "online/HttpFetch.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
    juce::String fromCodePoints (std::initializer_list<juce::juce_wchar> codePoints)
    {
        juce::String text;

        for (const auto c : codePoints)
            text += juce::String::charToString (c);

        return text;
    }
}

// A reply that is not UTF-8 reads as one character a byte (zero bytes left
// out), however long it is; valid UTF-8 reads as the text it is, up to a
// zero byte.
TEST (HttpFetch, ABodyThatIsNotUtf8IsReadByteForByte)
{
    struct Case
    {
        const char* why;
        std::string bytes;
        juce::String text;
    };
    const Case cases[] = {
        { "ASCII", "Organist", "Organist" },
        { "UTF-8", "Gr\xc3\xbc\xc3\x9f", fromCodePoints ({ 'G', 'r', 0xfc, 0xdf }) },
        { "Latin-1", "Gr\xfc\xdf", fromCodePoints ({ 'G', 'r', 0xfc, 0xdf }) },
        { "UTF-8, then a stray", "\xc3\xa9\xff", fromCodePoints ({ 0xc3, 0xa9, 0xff }) },
        { "a stray, then a zero", std::string { '\xff', 'a', '\0', 'b' }, fromCodePoints ({ 0xff, 'a', 'b' }) },
        { "a zero ends the text", std::string { 'a', '\0', '\xff' }, "a" },
        { "a cut-off sequence", "caf\xc3", fromCodePoints ({ 'c', 'a', 'f', 0xc3 }) },
        { "empty", "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HttpFetch::textFromBytes (c.bytes.data(), c.bytes.size()), c.text) << c.why;

    // As the network delivers it: a large reply of such bytes, whole.
    const std::string latin1 (3 * 1024 * 1024, '\xe9');
    loopbackTest::LoopbackServer server;
    ASSERT_TRUE (server.isListening());

    HttpFetch fetch;
    auto pending = std::async (std::launch::async, [&fetch, &server]
                               { return fetch.perform (juce::URL (server.address ("/news")), 5000); });
    ASSERT_TRUE (server.acceptRequest (onlineTest::patienceMs));
    server.sendAll ("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string (latin1.size()) + "\r\n\r\n" + latin1);
    ASSERT_EQ (pending.wait_for (std::chrono::milliseconds (onlineTest::patienceMs)), std::future_status::ready);

    const auto reply = pending.get();
    ASSERT_TRUE (reply.succeeded());
    EXPECT_EQ (reply.body.length(), (int) latin1.size());
    EXPECT_EQ (reply.body, juce::String::repeatedString (juce::String::charToString (0xe9), (int) latin1.size()));
}
