#pragma once

#include <string>
#include <string_view>

// What one request gets back: a status and a body. Failures carry a short
// fixed text and never a detail of the service's inner working.
struct ServiceReply
{
    int status = 200;
    std::string contentType;
    std::string body;
    std::string allow;   // the methods a 405 names

    static ServiceReply text (std::string body, int status = 200)
    {
        return { status, "text/plain; charset=utf-8", std::move (body), {} };
    }

    static ServiceReply xml (std::string body)
    {
        return { 200, "text/xml; charset=utf-8", std::move (body), {} };
    }

    static ServiceReply badRequest()    { return text ("Bad request.", 400); }
    // What a server in trouble answers: busy, not broken.
    static ServiceReply busy()          { return text ("The service is busy. Please retry in a moment.", 503); }
    static ServiceReply internalError() { return text ("The service could not complete the request.", 500); }
};

// What stands for a character in an XML attribute value or element
// content: its entity, or empty when it stands for itself.
inline std::string_view xmlEntityOf (char c)
{
    switch (c)
    {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        default: return {};
    }
}

// Text for an XML attribute value or element content. The texts the service
// stores are checked to hold only characters XML can carry.
inline void appendXmlEscaped (std::string& out, std::string_view text)
{
    std::size_t runStart = 0;

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto entity = xmlEntityOf (text[i]);

        if (entity.empty())
            continue;

        out.append (text.data() + runStart, i - runStart);
        out += entity;
        runStart = i + 1;
    }

    out.append (text.data() + runStart, text.size() - runStart);
}

// The bytes appendXmlEscaped adds for the text.
inline std::size_t xmlEscapedSize (std::string_view text)
{
    std::size_t size = text.size();

    for (const char c : text)
        if (const auto entity = xmlEntityOf (c); ! entity.empty())
            size += entity.size() - 1;

    return size;
}

inline constexpr std::string_view xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
