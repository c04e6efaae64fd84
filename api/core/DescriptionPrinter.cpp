#include "api/core/DescriptionPrinter.h"

#include <exception>
#include <optional>
#include <vector>

#include "api/core/ErrorMessages.h"
#include "api/core/Exception.h"
#include "api/core/PrivateExceptions.h"
#include "rpc/Exception.h"

namespace API {

namespace {

// The class an RPC error is shown as: its most derived name. A remote error
// rebuilt without any name is shown the way the server-error translation
// treats names it does not know, as a technical error.
std::string ShownClassName(const Korbalux::RPC::Exception& error)
{
    const std::vector<std::string>& names = error.getTypeNames();
    return names.empty() ? std::string("TechnicalError") : names.back();
}

// Runs `step`; the text a failure shows in the description, or nothing when
// it succeeded. Exceptions outside std::exception pass through.
template <typename Step>
std::optional<std::string> FailureText(Step step)
{
    try {
        step();
        return std::nullopt;
    } catch (const PrivateExceptions::CounterUnavailable&) {
        return "(unavailable)";
    } catch (const Exception& error) {
        return "(Error: " + GetErrorMessage(error.GetCode(), error.GetAdditionalInfo()) + ")";
    } catch (const Korbalux::RPC::Exception& error) {
        return "(Error: " + GetErrorMessage(ShownClassName(error), error.getMessage()) + ")";
    } catch (const std::exception& error) {
        return std::string("(Caught exception: ") + error.what() + ")";
    }
}

std::string AttributeText(const AttributeTable::Entry& entry, const MetaData& node)
{
    std::string text;
    if (std::optional<std::string> failure = FailureText([&] { text = entry.text(node); })) {
        return *std::move(failure);
    }
    return text.empty() ? std::string("(empty)") : text;
}

} // namespace

AbstractMetaDataPrinter::AbstractMetaDataPrinter(const MetaData* node, std::uint32_t level)
    : fNode(node), fLevel(level), fUnit("  ")
{
    for (std::uint32_t i = 0; i < level; ++i) {
        fIndent += fUnit;
    }
}

MetaDataPlainTextPrinter::MetaDataPlainTextPrinter(const MetaData* node, std::uint32_t level)
    : AbstractMetaDataPrinter(node, level)
{
}

std::ostream& MetaDataPlainTextPrinter::print(std::ostream& out)
{
    out << fIndent << fNode->GetMetaDataName() << ": {\n";
    for (const AttributeTable::Entry* entry : fNode->DescriptionAttributes().Entries()) {
        // A condition that fails shows its failure as the attribute's text.
        std::optional<std::string> conditionFailure;
        if (entry->condition) {
            bool present = false;
            conditionFailure = FailureText([&] { present = entry->condition(*fNode); });
            if (!present && !conditionFailure) {
                continue;
            }
        }
        // The name goes out before the getter runs, so an exception that leaves
        // the printer leaves the text up to the failing attribute.
        out << fIndent << fUnit << entry->name << ": ";
        out << (conditionFailure ? *conditionFailure : AttributeText(*entry, *fNode)) << "\n";
    }
    // By index: a getter that creates objects on first use may append to a
    // child list while it is being printed; one that drops a child leaves its
    // place empty until the list is next read (MetaData.h).
    const std::vector<MetaData*>& children = fNode->GetMetaDataChildren();
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i] != nullptr) {
            MetaDataPlainTextPrinter(children[i], fLevel + 1).print(out);
        }
    }
    out << fIndent << "}\n";
    return out;
}

} // namespace API
