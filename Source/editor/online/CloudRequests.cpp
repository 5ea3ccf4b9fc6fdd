#include "editor/online/CloudRequests.h"

#include "online/ServiceAddress.h"

#include <ctime>

namespace
{
    juce::String formValue (const juce::String& text)
    {
        return juce::URL::addEscapeChars (text, true);
    }

    // Reads "%d" fields (an optional sign and at most nine digits) and literal
    // characters; false when the text does not follow the format to its end.
    bool scanIntegers (juce::String::CharPointerType text, juce::String::CharPointerType format, int* values, int maximumValues, int& count)
    {
        count = 0;

        while (! format.isEmpty())
        {
            if (*format == '%' && format[1] == 'd')
            {
                if (count == maximumValues)
                    return false;

                bool negative = false;

                if (*text == '-' || *text == '+')
                    negative = text.getAndAdvance() == '-';

                int digits = 0;
                int value = 0;

                for (; juce::CharacterFunctions::isDigit (*text); ++text)
                {
                    if (++digits > 9)
                        return false;

                    value = value * 10 + (int) (*text - '0');
                }

                if (digits == 0)
                    return false;

                values[count++] = negative ? -value : value;
                format += 2;
            }
            else if (format.getAndAdvance() != text.getAndAdvance())
            {
                return false;
            }
        }

        return text.isEmpty();
    }
}

juce::String cloudScriptUrl()
{
    return serviceBaseUrl() + "Products/MRV-2/cloud/cloud.asp";
}

juce::String cloudHttpGet (const juce::String& address, HttpFetch& fetch)
{
    const auto reply = fetch.perform (juce::URL (address), cloudGetTimeoutMs);
    return reply.succeeded() ? reply.body : juce::String (cloudErrorText);
}

juce::String cloudHttpGet (const juce::String& address)
{
    HttpFetch fetch;
    return cloudHttpGet (address, fetch);
}

juce::String cloudFindAddress (const juce::String& deviceId)
{
    return cloudScriptUrl() + "?a=find&did=" + deviceId;
}

juce::String cloudListAddress (int fileType, const juce::String& deviceId)
{
    // "did" lets the service show this device its own id on its own files.
    return cloudScriptUrl() + "?a=list&ftp=" + juce::String (fileType) + "&did=" + deviceId;
}

juce::String cloudLoadAddress (const juce::String& deviceId, int fileId)
{
    return cloudScriptUrl() + "?a=load&did=" + deviceId + "&fid=" + juce::String (fileId);
}

juce::String cloudDeleteAddress (const juce::String& deviceId, int fileId)
{
    return cloudScriptUrl() + "?a=del&did=" + deviceId + "&fid=" + juce::String (fileId);
}

juce::String cloudSaveBody (const juce::String& deviceId, const juce::String& userName, int fileType,
                            const juce::String& fileName, const juce::String& description, const juce::String& data)
{
    return "a=save&did=" + deviceId
         + "&unm=" + formValue (userName)
         + "&ftp=" + juce::String (fileType)
         + "&fnm=" + formValue (fileName)
         + "&fnt=" + formValue (description)
         + "&fdt=" + formValue (data);
}

juce::String encodeCloudData (const juce::String& fileText)
{
    return juce::Base64::toBase64 (fileText.toRawUTF8(), fileText.getNumBytesAsUTF8());
}

juce::String decodeCloudData (const juce::String& data)
{
    juce::MemoryOutputStream bytes;

    if (! juce::Base64::convertFromBase64 (bytes, data))
        return {};

    return HttpFetch::textFromBytes (bytes.getData(), bytes.getDataSize());
}

juce::int64 parseCloudDate (const juce::String& dateText, const juce::String& format)
{
    int values[3] = {};
    int count = 0;

    if (! scanIntegers (dateText.getCharPointer(), format.getCharPointer(), values, 3, count) || count != 3)
        return 0;

    const int day = values[0], month = values[1], year = values[2];

    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1970 || year > 9999)
        return 0;

    std::tm parts {};
    parts.tm_mday = day;
    parts.tm_mon = month - 1;
    parts.tm_year = year - 1900;
    parts.tm_isdst = -1;   // the system decides whether daylight saving applies

    const auto seconds = std::mktime (&parts);

    // 31 February would roll over into March: not a date.
    if (seconds == (std::time_t) -1 || parts.tm_mday != day || parts.tm_mon != month - 1)
        return 0;

    return (juce::int64) seconds * 1000;
}

juce::String cloudDateText (const juce::String& dateText)
{
    const auto milliseconds = parseCloudDate (dateText, "%d/%d/%d");
    return milliseconds != 0 ? juce::Time (milliseconds).toString (true, false) : juce::String();
}
