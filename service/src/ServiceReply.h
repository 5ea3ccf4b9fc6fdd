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

    static ServiceReply text (std::string body, int status = 200)
    {
        return { status, "text/plain; charset=utf-8", std::move (body) };
    }

    static ServiceReply xml (std::string body)
    {
        return { 200, "text/xml; charset=utf-8", std::move (body) };
    }

    static ServiceReply badRequest()    { return text ("Bad request.", 400); }
    static ServiceReply internalError() { return text ("The service could not complete the request.", 500); }
};

// Text for an XML attribute value or element content. The texts the service
// stores are checked to hold only characters XML can carry.
inline void appendXmlEscaped (std::string& out, std::string_view text)
{
    for (const char c : text)
    {
        switch (c)
        {
            case '&':  out += "&amp;"; break;
            case '<':  out += "&lt;"; break;
            case '>':  out += "&gt;"; break;
            case '"':  out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:   out += c; break;
        }
    }
}

inline constexpr std::string_view xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
