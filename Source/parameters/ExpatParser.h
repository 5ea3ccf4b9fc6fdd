#pragma once

#include <expat.h>

#include <memory>
#include <type_traits>

// What our two expat readers (XmlTreeReader for stored files, ReplyList for
// replies from the network) share: the parser's lifetime and the refusals
// that hold whoever sent the text. Any thread.
namespace ExpatParser
{
    struct Deleter
    {
        void operator() (XML_Parser parser) const { XML_ParserFree (parser); }
    };

    using Owned = std::unique_ptr<std::remove_pointer_t<XML_Parser>, Deleter>;

    // For text already decoded: whatever encoding a declaration names, the
    // bytes are UTF-8. Null when there is no memory for it.
    inline Owned create()
    {
        return Owned (XML_ParserCreate ("UTF-8"));
    }

    // A document type declaration is refused: it is the way to entities of
    // the sender's own, which may expand without end. Reader is the parser's
    // user data and has refuse (const char* why).
    template <typename Reader>
    void refuseDocumentTypes (XML_Parser parser)
    {
        XML_SetStartDoctypeDeclHandler (parser, [] (void* reader, const XML_Char*, const XML_Char*, const XML_Char*, int)
                                        { static_cast<Reader*> (reader)->refuse ("a document type declaration"); });
    }

    // The attributes of an element (name and value pairs, null-ended) as
    // far as maximum, or -1 when there are more: never counted further.
    inline int countAttributes (const XML_Char** attributes, int maximum) noexcept
    {
        int count = 0;

        while (attributes[2 * count] != nullptr)
            if (++count > maximum)
                return -1;

        return count;
    }
}
