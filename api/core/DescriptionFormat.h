#pragma once

namespace API {

// The forms DescriptionGet can produce. Every value gives the plain text.
enum class DescriptionFormat {
    PlainText = 0,
};

} // namespace API
