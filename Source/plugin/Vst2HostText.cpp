#include "plugin/Vst2HostText.h"

#include <vector>

namespace
{
    // The well-formed UTF-8 sequence (RFC 3629: no overlong forms, no
    // surrogates, nothing past U+10FFFF) that begins a text of `available`
    // bytes, if any. cutShort: the bytes could begin one, but the text ends
    // before it does.
    struct Utf8Sequence
    {
        std::size_t length = 0; // 0: no sequence begins here
        juce::juce_wchar character = 0;
        bool cutShort = false;
    };

    Utf8Sequence utf8SequenceAt (const unsigned char* bytes, std::size_t available)
    {
        const unsigned char lead = bytes[0];

        if (lead < 0x80)
            return { 1, lead, false };

        std::size_t length = 0;
        juce::juce_wchar character = 0;
        unsigned char secondLowest = 0x80, secondHighest = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            length = 2;
            character = lead & 0x1f;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            character = lead & 0x0f;
            secondLowest = lead == 0xe0 ? 0xa0 : 0x80;  // else overlong
            secondHighest = lead == 0xed ? 0x9f : 0xbf; // else a surrogate
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            character = lead & 0x07;
            secondLowest = lead == 0xf0 ? 0x90 : 0x80;  // else overlong
            secondHighest = lead == 0xf4 ? 0x8f : 0xbf; // else past U+10FFFF
        }
        else
        {
            return {};
        }

        for (std::size_t i = 1; i < length; ++i)
        {
            if (i >= available)
                return { 0, 0, true };

            const unsigned char next = bytes[i];
            const unsigned char lowest = i == 1 ? secondLowest : 0x80;
            const unsigned char highest = i == 1 ? secondHighest : 0xbf;

            if (next < lowest || next > highest)
                return {};

            character = (character << 6) | (next & 0x3f);
        }

        return { length, character, false };
    }
}

juce::String Vst2HostText::read (const char* text)
{
    if (text == nullptr)
        return {};

    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    std::size_t size = 0;

    while (size < maxReadBytes && bytes[size] != 0)
        ++size;

    // At the bound the host's text may go on: a sequence cut there is not
    // the host's mistake and is not read as Latin-1.
    const bool mayGoOn = size == maxReadBytes;
    std::vector<juce::juce_wchar> characters;
    characters.reserve (size + 1);

    for (std::size_t i = 0; i < size;)
    {
        const auto sequence = utf8SequenceAt (bytes + i, size - i);

        if (sequence.cutShort && mayGoOn)
            break;

        if (sequence.length == 0)
        {
            characters.push_back (bytes[i]); // Latin-1: the byte is the code point
            ++i;
        }
        else
        {
            characters.push_back (sequence.character);
            i += sequence.length;
        }
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

void Vst2HostText::write (const juce::String& text, char* buffer, std::size_t bufferBytes)
{
    if (buffer != nullptr && bufferBytes > 0)
        text.copyToUTF8 (buffer, bufferBytes);
}
