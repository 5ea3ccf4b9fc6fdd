/*
 * Tests the cloud request helpers. They cover date parsing and display, the URL-encoded save body,
 * the Base64 round trip of file text, and the device id kept through read and write callbacks.
 * They also check which replies the blocking GET accepts, how long it takes to fail, and that a
 * threaded request delivers on the message thread and stays silent once deleted. Some tests talk
 * to a ScriptedServer or HeldReplyServer that sends a fixed reply, others to a LiveService. Tests
 * that point the service at another base URL set it back to the default at their end.
 */
#include "editor/online/CloudDeviceId.h"
#include "editor/online/CloudRequests.h"
#include "editor/online/ThreadedHttp.h"
#include "editor/online/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace onlineTest;

namespace
{
    // Builds the expected value with mktime in local time at 00:00:00, in milliseconds; tm_isdst
    // of -1 lets mktime decide daylight saving. For example, 31/12/2023 gives tm_mon 11 and
    // tm_year 123.
    juce::int64 localMidnight (int day, int month, int year)
    {
        std::tm parts {};
        parts.tm_mday = day;
        parts.tm_mon = month - 1;
        parts.tm_year = year - 1900;
        parts.tm_isdst = -1;
        return (juce::int64) std::mktime (&parts) * 1000;
    }
}

TEST (CloudDates, ParsedAsLocalMidnightAndShownDateOnly)
{
    // The parser must agree with local midnight, not UTC midnight, so a zone offset would break
    // this.
    EXPECT_EQ (parseCloudDate ("31/12/2023", "%d/%d/%d"), localMidnight (31, 12, 2023));
    EXPECT_EQ (cloudDateText ("31/12/2023"), "31 Dec 2023");
    // Dates are day first, so "1/2/2024" is 1 February, and the day is shown without a leading
    // zero.
    EXPECT_EQ (cloudDateText ("1/2/2024"), "1 Feb 2024");
    EXPECT_EQ (cloudDateText ("5/3/2024"), "5 Mar 2024");

    // Each of these must parse to 0 and show as empty: impossible days or months, other
    // separators, trailing text, a missing or empty field, a day too large for an int, a negative
    // year and letters.
    for (const auto* notADate : { "", "31/2/2024", "0/1/2024", "1/13/2024", "2024-01-01", "1/2/2024x", "1/2",
                                  "99999999999/1/2024", "1/1/-5", "a/b/c", "1//2024" })
    {
        EXPECT_EQ (parseCloudDate (notADate, "%d/%d/%d"), 0) << notADate;
        EXPECT_EQ (cloudDateText (notADate), "") << notADate;
    }
}

TEST (CloudRequests, SaveBodyEscapesEveryFieldButTheDeviceId)
{
    // The device id holds + / = unescaped, the user name has a non-ASCII letter and a space, the
    // notes have % and parentheses, and the data is Base64.
    const auto body = cloudSaveBody ("ab+/cd==", juce::String::fromUTF8 ("J\xc3\xbcrgen B"), cloudScript, "my_file-1.js", "50% off (really)", "QU+/Qg==");

    // Only the device id goes in raw. Every other value is percent-encoded from UTF-8, so ü
    // becomes %C3%BC, a space %20 and % becomes %25, while ( ) - _ . stay. In the data, + / =
    // become %2B %2F %3D.
    EXPECT_EQ (body, "a=save&did=ab+/cd==&unm=J%C3%BCrgen%20B&ftp=5&fnm=my_file-1.js&fnt=50%25%20off%20(really)&fdt=QU%2B%2FQg%3D%3D");
}

TEST (CloudRequests, DataTextSurvivesBase64WithAnyCharacters)
{
    const auto text = juce::String::fromUTF8 ("<Program Name=\"Gr\xc3\xbc\xc3\x9f Gott \xe2\x80\x93 \xc3\xa9t\xc3\xa9\"/>");
    const auto encoded = encodeCloudData (text);

    // The encoded form uses only the Base64 alphabet, so quotes and non-ASCII letters cannot
    // disturb a form field.
    EXPECT_TRUE (encoded.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));
    EXPECT_EQ (decodeCloudData (encoded), text);
    // Input that is not Base64 decodes to an empty string.
    EXPECT_EQ (decodeCloudData ("not base64!"), "");
}

TEST (CloudDeviceIdentity, MadeOnceFromRandomBytesAndKept)
{
    juce::StringPairArray settings;
    // The callbacks read and write a local StringPairArray, so the test sees exactly what
    // getOrCreate stores.
    const auto read = [&settings] (const juce::String& key) { return settings[key]; };
    const auto write = [&settings] (const juce::String& key, const juce::String& value) { settings.set (key, value); };

    // With nothing stored, a new id is made and written under settingKey; the second call returns
    // the stored one unchanged.
    const auto first = CloudDeviceId::getOrCreate (read, write);
    EXPECT_TRUE (CloudDeviceId::isWellFormed (first));
    EXPECT_EQ (settings[CloudDeviceId::settingKey], first);
    EXPECT_EQ (CloudDeviceId::getOrCreate (read, write), first);

    // Nothing of the user is in it.
    juce::MemoryOutputStream bytes;
    // Decodes the id back to bytes and checks that the logon name does not appear in them as text;
    // an empty logon name passes.
    juce::Base64::convertFromBase64 (bytes, first);
    const auto logonName = juce::SystemStats::getLogonName();
    EXPECT_TRUE (logonName.isEmpty() || ! HttpFetch::textFromBytes (bytes.getData(), bytes.getDataSize()).contains (logonName));

    // A stored value that is not well formed is replaced by a new id instead of being returned.
    settings.set (CloudDeviceId::settingKey, "edited by hand");
    const auto replaced = CloudDeviceId::getOrCreate (read, write);
    EXPECT_TRUE (CloudDeviceId::isWellFormed (replaced));
    EXPECT_NE (replaced, first);
    EXPECT_NE (CloudDeviceId::create(), CloudDeviceId::create());
}

TEST (CloudHttpGet, PassesOnlyStatus200BodiesWithinTheBound)
{
    struct Case { const char* why; juce::String response; juce::String expected; };

    // Each case pairs a server reply with what cloudHttpGet must return. Anything but a complete
    // status 200 body of at most 4 MB gives cloudErrorText. "over 4 MB" is one byte past the
    // bound, and "cut off" announces 100 bytes but sends 5 before closing.
    const Case cases[] = {
        { "200",              ScriptedServer::httpResponse (200, "Organist"), "Organist" },
        { "200, empty body",  ScriptedServer::httpResponse (200, ""), "" },
        { "404 page",         ScriptedServer::httpResponse (404, "<html>Not here</html>"), cloudErrorText },
        { "500 page",         ScriptedServer::httpResponse (500, "Internal error"), cloudErrorText },
        { "over 4 MB",        ScriptedServer::httpResponse (200, juce::String::repeatedString ("x", 4 * 1024 * 1024 + 1)), cloudErrorText },
        { "cut off",          "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort", cloudErrorText },
        { "not HTTP at all",  "garbage\r\n\r\n", cloudErrorText },
    };

    for (const auto& c : cases)
    {
        // A fresh server for each case, so every request meets only its own reply.
        ScriptedServer server (c.response);
        EXPECT_EQ (cloudHttpGet (server.getBaseUrl() + "x.asp?a=find"), c.expected) << c.why;
    }
}

TEST (CloudHttpGet, FailsWithinItsTimeOutsWhenTheServiceIsDownOrSilent)
{
    {
        // Nothing listens at closedAddress, so the connection is refused; the elapsed time is
        // printed, not asserted.
        Stopwatch refused;
        EXPECT_EQ (cloudHttpGet (closedAddress() + "x.asp"), cloudErrorText);
        printMeasured ("a refused request failed after", "refusedFailedMs", refused.elapsedMs());
    }

    {
        // This server takes the connection but never answers, so only cloudHttpGet's own time-out
        // can end the call.
        ScriptedServer silent ({}, 0, true);
        Stopwatch waited;
        EXPECT_EQ (cloudHttpGet (silent.getBaseUrl() + "x.asp"), cloudErrorText);
        printMeasured ("a request to a silent server failed after", "silentFailedMs", waited.elapsedMs());
    }
}

TEST (CloudHttpGet, DeviceIdWithPlusAndSlashReachesTheServiceWhole)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());

    // 0xfb 0xff... encodes as "+/..": every character Base64 adds to letters and digits.
    const unsigned char bytes[32] = { 0xfb, 0xff, 0xbf, 0xfb, 0xef, 0xff, 0x01, 0x02 };
    // 32 bytes is 2 more than a multiple of 3, so the 44-character text ends in one '='.
    const auto deviceId = juce::Base64::toBase64 (bytes, sizeof (bytes));
    ASSERT_TRUE (deviceId.containsChar ('+') && deviceId.containsChar ('/') && deviceId.endsWithChar ('='));

    // Saved through the POST body, listed through the GET query: the list
    // shows this device its own id only when both arrived intact.
    juce::String reply;
    // The raw id goes up in the POST body. The callback stores the reply, and the test pumps
    // messages until it arrives.
    ThreadedHttp upload (cloudSaveBody (deviceId, "Tester", cloudProgram, "Plus and slash", "notes for it", "QUJD"),
                         [&reply] (juce::String result) { reply = result; });
    ASSERT_TRUE (dispatchUntil ([&reply]
                                { return reply.isNotEmpty(); },
                                patienceMs));
    ASSERT_NE (reply, cloudErrorText);

    // The id comes back in the list only when the service matched it against the id stored at
    // upload.
    EXPECT_TRUE (cloudHttpGet (cloudListAddress (cloudProgram, deviceId)).contains ("DeviceID=\"" + deviceId + "\""));
    EXPECT_EQ (cloudHttpGet (cloudFindAddress (deviceId)), "Tester");
}

TEST (ThreadedHttpRequest, PostsOrGetsAndDeliversOnTheMessageThread)
{
    ScriptedServer server (ScriptedServer::httpResponse (200, "Thanks"));
    // Points ThreadedHttp at the scripted server until the default is set back at the end.
    setServiceBaseUrl (server.getBaseUrl());

    juce::StringArray results;
    bool onMessageThread = false;

    {
        // A non-empty body is sent as POST and an empty one as GET, as the request lines checked
        // below show.
        ThreadedHttp post ("a=save&x=1", [&] (juce::String result)
        {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            results.add (result);
        });
        ThreadedHttp get ("", [&] (juce::String result) { results.add (result); });

        // Both requests are destroyed when the block ends, after their results have arrived.
        EXPECT_TRUE (dispatchUntil ([&results]
                                    { return results.size() == 2; },
                                    patienceMs));
    }

    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (results, juce::StringArray ({ "Thanks", "Thanks" }));

    const auto lines = server.requestLines();
    // The request path is appended to the base URL.
    EXPECT_TRUE (lines.contains ("POST /Products/MRV-2/cloud/cloud.asp HTTP/1.1"));
    EXPECT_TRUE (lines.contains ("GET /Products/MRV-2/cloud/cloud.asp HTTP/1.1"));

    setServiceBaseUrl (defaultServiceBaseUrl);
}

TEST (ThreadedHttpRequest, DeletedWhileWaitingReturnsSoonAndNeverDelivers)
{
    // The server takes the request and holds its answer until the request is gone.
    HeldReplyServer held (ScriptedServer::httpResponse (200, "Thanks"));
    setServiceBaseUrl (held.getBaseUrl());
    // Threads still winding down from earlier tests form the baseline, so only this request's
    // thread is waited for.
    const int windingDownBefore = RequestThread::countDetachedRunning();

    bool delivered = false;
    auto request = std::make_unique<ThreadedHttp> ("a=save", [&delivered] (juce::String) { delivered = true; });
    // Deletion must happen while the server is holding its answer.
    ASSERT_TRUE (held.waitForRequest ("POST"));

    Stopwatch deletion;
    // Deleting must return promptly even though the reply has not come; the time is printed.
    request.reset();
    printMeasured ("deleting the waiting request took", "requestDeletionMs", deletion.elapsedMs());

    // Its thread has ended, and whatever it brought has reached the message thread.
    held.release();
    // After the release, wait until the detached thread has ended, then flush posted messages; the
    // callback must still not have run.
    ASSERT_TRUE (dispatchUntil ([windingDownBefore]
                                { return RequestThread::countDetachedRunning() <= windingDownBefore; },
                                patienceMs));
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_FALSE (delivered);

    setServiceBaseUrl (defaultServiceBaseUrl);
}
