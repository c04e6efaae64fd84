#pragma once

// The parse step the HTTP enumerations share: a text compared with each row's
// name, both lower-cased, nothing trimmed. Unlike Detail::EnumFromName the
// error's text is chosen by the caller, as the enumerations word it
// differently (the text alone, or a label before it).

#include <cstddef>
#include <string>

#include "api/core/EnumNames.h"
#include "api/core/PrivateExceptions.h"
#include "common/Utils.h"

namespace API::Detail {

// The first row whose lower-cased name equals the lower-cased text;
// PrivateExceptions::ParseEnumException carrying `errorText` when none does.
template <typename E, std::size_t N>
E ParseEnumText(const EnumName<E> (&table)[N], const std::string& text, const std::string& errorText)
{
    const std::string wanted = StringToLower(text);
    for (const EnumName<E>& row : table) {
        if (StringToLower(row.name) == wanted) {
            return row.value;
        }
    }
    throw PrivateExceptions::ParseEnumException(errorText);
}

} // namespace API::Detail
