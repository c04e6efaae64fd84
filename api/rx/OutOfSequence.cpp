/*
 * Instantiates the shared analyser templates for sequence checking.
 */
#include "api/rx/OutOfSequence.h"

#include "api/results/OutOfSequenceResultHistory.h"
#include "api/results/OutOfSequenceResultSnapshot.h"
#include "api/rx/RxAnalyserImpl.h"

namespace API {

template class TaggedAnalyser<OutOfSequence, TaggedRx, Korbalux::Communication::OutOfSequence::Tags>;
template class RxAnalyser<Detail::OutOfSequenceTraits>;

// The tag type passes through RxAnalyser's baseArgs, after the owner's node and name, to TaggedRx.
OutOfSequence::OutOfSequence(Owner& port) : RxAnalyser(port, FrameTagType::SequenceNumber) {}

OutOfSequence::~OutOfSequence() = default;

} // namespace API
