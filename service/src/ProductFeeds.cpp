/*
 * Builds the two feeds' replies from the database: the whole notification list as one XML document
 * made in memory, and a product's latest version as plain text.
 */
#include "ProductFeeds.h"

#include "FieldChecks.h"
#include "FormFields.h"

ProductFeeds::ProductFeeds (ServiceDatabase& databaseToUse) : database (databaseToUse)
{
}

ServiceReply ProductFeeds::notifications()
{
    std::string body (xmlDeclaration);
    body += "<Notifications>\n";

    for (const auto& notification : database.notifications())
    {
        // The id is numeric and written as is; every text field, in an attribute or as the entry's
        // content, goes through appendXmlEscaped.
        body += "  <Entry ID=\"" + std::to_string (notification.id) + "\" Product_Code=\"";
        appendXmlEscaped (body, notification.productCode);
        body += "\" OS_Name=\"";
        appendXmlEscaped (body, notification.osName);
        body += "\" Date_Time_Created=\"";
        appendXmlEscaped (body, notification.created);
        body += "\" Link=\"";
        appendXmlEscaped (body, notification.link);
        body += "\">";
        appendXmlEscaped (body, notification.text);
        body += "</Entry>\n";
    }

    body += "</Notifications>\n";
    return ServiceReply::xml (std::move (body));
}

ServiceReply ProductFeeds::latestVersion (std::string_view query)
{
    const auto fields = formFields::parse (query);

    if (! fields)
        return ServiceReply::badRequest();

    const auto product = fields->find ("PID");

    // A missing PID, or one failing isCleanText with bounds 1 and maximumProductCodeChars, is a
    // bad request.
    if (product == fields->end() || ! fieldChecks::isCleanText (product->second, 1, maximumProductCodeChars))
        return ServiceReply::badRequest();

    // A product with no known version gets an empty text body, not an error.
    return ServiceReply::text (database.latestVersion (product->second).value_or (std::string()));
}
