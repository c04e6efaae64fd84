/*
 * Builds a command's wire name by demangling its type name and rewriting the text in place.
 */
#include "rpc/CommandName.h"

namespace Korbalux::RPC {

void Replace(std::string& text, const std::string& pattern, const std::string& replacement)
{
    if (pattern.empty()) {
        return;
    }
    std::string::size_type pos = 0;
    while ((pos = text.find(pattern, pos)) != std::string::npos) {
        text.replace(pos, pattern.size(), replacement);
        // Resumes after the inserted text; otherwise replacing "a" with "aa" would never end.
        pos += replacement.size();
    }
}

namespace Detail {

std::string GetTypeName(Identity<GetCommands>) { return "RPC.Server.GetCommands"; }

std::string CommandNameFromTypeName(const char* mangledName)
{
    std::string name = Demangle(mangledName);
    // Must precede the "::" step, after which this prefix would no longer match.
    Replace(name, "Korbalux::Communication::", "");
    Replace(name, "::", ".");
    return name;
}

} // namespace Detail
} // namespace Korbalux::RPC
