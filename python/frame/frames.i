// The frames of a stream: contents, automatic header fields, field and size
// modifiers, and the frame tags with their format and metrics snapshots. The
// frame's own handle is declared with the stream's, in traffichandles.i.

%{
#include "api/frame/Frame.h"
#include "api/frame/FrameFieldModifier.h"
#include "api/frame/FrameFieldModifierIncremental.h"
#include "api/frame/FrameFieldModifierRandom.h"
#include "api/frame/FrameSizeModifier.h"
#include "api/frame/FrameSizeModifierGrowing.h"
#include "api/frame/FrameSizeModifierRandom.h"
#include "api/frame/FrameTag.h"
#include "api/frame/FrameTagFormat.h"
#include "api/frame/FrameTagMetrics.h"
#include "api/rx/FrameTagRx.h"
#include "api/frame/FrameTagTx.h"
#include "api/frame/FrameTagType.h"
%}

%checked_handle(API::FrameTag)
%checked_handle(API::FrameTagTx)
%checked_handle(API::FrameTagRx)
%checked_handle(API::FrameTagFormat)
%checked_handle(API::FrameTagMetrics)
%checked_handle(API::FrameFieldModifier)
%checked_handle(API::FrameFieldModifierIncremental)
%checked_handle(API::FrameFieldModifierRandom)
%checked_handle(API::FrameSizeModifier)
%checked_handle(API::FrameSizeModifierGrowing)
%checked_handle(API::FrameSizeModifierRandom)

// Objects handed out by their base class reach scripts as their own class, so
// that the kind's methods are there to call.
%typemap(out, noblock=1) API::FrameSizeModifier * {
    {
        swig_type_info* modifierType = $descriptor(API::FrameSizeModifier *);
        if (dynamic_cast<API::FrameSizeModifierGrowing*>($1)) {
            modifierType = $descriptor(API::FrameSizeModifierGrowing *);
        } else if (dynamic_cast<API::FrameSizeModifierRandom*>($1)) {
            modifierType = $descriptor(API::FrameSizeModifierRandom *);
        }
        $result = bmpy::ObjectToPython($1, modifierType, $descriptor(bmpy::CheckedHandle *));
    }
}
%typemap(out, noblock=1) API::FrameTag * {
    {
        swig_type_info* tagType = $descriptor(API::FrameTag *);
        if (dynamic_cast<API::FrameTagTx*>($1)) {
            tagType = $descriptor(API::FrameTagTx *);
        } else if (dynamic_cast<API::FrameTagRx*>($1)) {
            tagType = $descriptor(API::FrameTagRx *);
        }
        $result = bmpy::ObjectToPython($1, tagType, $descriptor(bmpy::CheckedHandle *));
    }
}

// A receive tag's analyser arrives in its own class (LatencyBasic, ...).
%typemap(out, noblock=1) API::TaggedRx * GetBurstmillTaggedRx {
    $result = bmpy::ObjectToPythonAsItself($1, $descriptor(API::TaggedRx *), $descriptor(bmpy::CheckedHandle *));
}

namespace API {

class TaggedRx;

enum class FrameTagType { TimeStamp = 0, SequenceNumber = 1 };
enum class TimeStampFormat { Microseconds = 0, Microseconds_CRC = 1, TenNanoseconds = 2 };
enum class SequenceNumberFormat { SequenceNumber_0 = 0, SequenceNumber_0_CRC = 1 };

class Frame;
class Stream;

class FrameTagFormat : public AbstractObject {
public:
    FrameTagType TypeGet() const;
    TimeStampFormat TimeStampFormatGet() const;
    SequenceNumberFormat SequenceNumberFormatGet() const;
    std::string FormatStringGet() const;
};

class FrameTag;

class FrameTagMetrics : public AbstractObject {
public:
    unsigned int LengthGet() const;
    unsigned int AlignmentGet() const;
    FrameTag* FrameTagGet();
};

class FrameTag : public AbstractObject {
public:
    FrameTagType TypeGet() const;
    FrameTagFormat* FormatGet();
    std::string FormatStringGet();
    FrameTagMetrics* MetricsGet();
    void FormatDestroy();
    void MetricsDestroy();
    unsigned int PositionGet();
    void PositionSet(unsigned int position);
};

class FrameTagTx : public FrameTag {
public:
    bool IsEnabled() const;
    void Enable(bool enable);
    void PositionAutomaticSet();
};

class FrameTagRx : public FrameTag {
public:
    void PositionDefaultSet();
    void FormatDefaultSet();
    void FormatSet(const FrameTagFormat& format);
    void FormatSetFromString(const std::string& text);
    void MetricsSet(const FrameTagMetrics& metrics);
    void MetricsDefaultSet();
    TaggedRx* GetBurstmillTaggedRx() const;
};

class FrameFieldModifier : public AbstractObject {
public:
    Frame* FrameGet();
    int OffsetGet() const;
    void OffsetSet(int offset);
    int LengthGet() const;
    void LengthSet(int length);
};

class FrameFieldModifierIncremental : public FrameFieldModifier {
public:
    long long InitialValueGet() const;
    void InitialValueSet(long long value);
    long long MinimumGet() const;
    void MinimumSet(long long value);
    long long MaximumGet() const;
    void MaximumSet(long long value);
    long long StepGet() const;
    void StepSet(long long step);
};

class FrameFieldModifierRandom : public FrameFieldModifier {
public:
    long long MinimumGet() const;
    void MinimumSet(long long value);
    long long MaximumGet() const;
    void MaximumSet(long long value);
};

class FrameSizeModifier : public AbstractObject {
public:
    static const int DEFAULT_MIN_SIZE = 60;
    static const int DEFAULT_MAX_SIZE = 1514;
    Frame* FrameGet();
    FrameSizeModifierResultSnapshot* ResultGet();
    void ResultClear();
};

class FrameSizeModifierGrowing : public FrameSizeModifier {
public:
    static const int DEFAULT_STEP_SIZE = 1;
    static const int DEFAULT_ITERATION = 1;
    int MinimumGet() const;
    void MinimumSet(int minimum);
    int MaximumGet() const;
    void MaximumSet(int maximum);
    int StepGet() const;
    void StepSet(int step);
    int IterationGet() const;
    void IterationSet(int iteration);
};

class FrameSizeModifierRandom : public FrameSizeModifier {
public:
    int MinimumGet() const;
    void MinimumSet(int minimum);
    int MaximumGet() const;
    void MaximumSet(int maximum);
    Stream* StreamGet();
};

class Frame : public AbstractObject {
public:
    Stream* StreamGet();
    void BytesSet(const std::string& bytes);
    std::string BytesGet() const;
    void SetL3AutoChecksum(bool enable);
    void L3AutoChecksumEnable(bool enable);
    bool IsL3AutoChecksumEnabled() const;
    bool L3AutoChecksumGet() const;
    void SetL3AutoLength(bool enable);
    void L3AutoLengthEnable(bool enable);
    bool IsL3AutoLengthEnabled() const;
    bool L3AutoLengthGet() const;
    void SetL4AutoChecksum(bool enable);
    void L4AutoChecksumEnable(bool enable);
    bool IsL4AutoChecksumEnabled() const;
    bool L4AutoChecksumGet() const;
    void SetL4AutoLength(bool enable);
    void L4AutoLengthEnable(bool enable);
    bool IsL4AutoLengthEnabled() const;
    bool L4AutoLengthGet() const;
    FrameTagTx* FrameTagTimeGet();
    FrameTagTx* FrameTagSequenceGet();
    void ResultClear();
    FrameResultSnapshot* ResultGet();
    FrameResultHistory* ResultHistoryGet();
    FrameFieldModifierIncremental* ModifierFieldIncrementalAdd();
    FrameFieldModifierRandom* ModifierFieldRandomAdd();
    std::vector<FrameFieldModifierIncremental*> ModifierFieldIncrementalGet() const;
    std::vector<FrameFieldModifierRandom*> ModifierFieldRandomGet() const;
    void ModifierFieldIncrementalDestroy(FrameFieldModifierIncremental& modifier);
    void ModifierFieldRandomDestroy(FrameFieldModifierRandom& modifier);
    FrameSizeModifierGrowing* ModifierSizeGrowingSet();
    FrameSizeModifierRandom* ModifierSizeRandomSet();
    FrameSizeModifier* ModifierSizeGet() const;
    FrameSizeModifierGrowing* ModifierSizeGrowingGet() const;
    FrameSizeModifierRandom* ModifierSizeRandomGet() const;
    void ModifierSizeGrowingDestroy(FrameSizeModifierGrowing& modifier);
    void ModifierSizeRandomDestroy(FrameSizeModifierRandom& modifier);
};

} // namespace API

// The size modifiers' class constants, also as module constants.
%pythoncode %{
FrameSizeModifier_DEFAULT_MIN_SIZE = FrameSizeModifier.DEFAULT_MIN_SIZE
FrameSizeModifier_DEFAULT_MAX_SIZE = FrameSizeModifier.DEFAULT_MAX_SIZE
FrameSizeModifierGrowing_DEFAULT_ITERATION = FrameSizeModifierGrowing.DEFAULT_ITERATION
FrameSizeModifierGrowing_DEFAULT_STEP_SIZE = FrameSizeModifierGrowing.DEFAULT_STEP_SIZE
%}
