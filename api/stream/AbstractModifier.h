#pragma once

// What a stream's modifiers share: the stream they change (GetBurstmillStream)
// and their kind (GetModifierType). Stream.ModifierTimingGet returns its timing
// modifier (MultipleBurstModifier, NormalDistributionTimingModifier) in this
// form, Stream.ModifierFrameGet its size modifier (StreamGrowingSizeModifier,
// StreamRandomSizeModifier).
//
// The base of a stream's timing modifier and of its stream-wide size modifier:
// a child of the stream that knows its stream and its kind.
//
// Owned by its stream (Stream::...ModifierAdd), which keeps at most one timing
// and one size modifier. Threads: the interpreter's thread only.

#include <string>

#include "api/core/BurstmillObject.h"

namespace API {

class Stream;

enum class ModifierType : int {
    GrowingSize = 0,
    RandomSize = 1,
    MultiBurst = 2,
    NormalDistributionTiming = 3,
};

class AbstractModifier : public AbstractObject {
public:
    // A child of `stream` in the object tree; sends nothing.
    AbstractModifier(Stream& stream, const std::string& objectName, ModifierType type);

    bool Initialize() override;
    bool Finalize() override;

    // The owning stream; never null. Sends nothing.
    Stream* GetBurstmillStream();
    const Stream* GetBurstmillStream() const;
    // Which kind of modifier this is; sends nothing.
    ModifierType GetModifierType() const;

private:
    Stream* const fStream;
    const ModifierType fType;
};

} // namespace API
