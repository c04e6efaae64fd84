// The transmit side's classes as checked handles: streams, their runtime
// status, modifiers and frames. Their typemaps must be in force before the
// classes that hand them out are declared (the port in servers.i, the stream in
// streams.i): SWIG converts every method of a class, the ones added later with
// %extend included, with the typemaps of the point where the class itself was
// declared.

%{
#include "api/stream/AbstractModifier.h"
#include "api/frame/Frame.h"
#include "api/stream/MultipleBurstModifier.h"
#include "api/stream/NormalDistributionTimingModifier.h"
#include "api/stream/Stream.h"
#include "api/stream/StreamGrowingSizeModifier.h"
#include "api/stream/StreamRandomSizeModifier.h"
#include "api/stream/StreamRuntimeStatus.h"
%}

%checked_handle(API::Stream)
%checked_handle(API::StreamRuntimeStatus)
%checked_handle(API::AbstractModifier)
%checked_handle(API::MultipleBurstModifier)
%checked_handle(API::NormalDistributionTimingModifier)
%checked_handle(API::StreamGrowingSizeModifier)
%checked_handle(API::StreamRandomSizeModifier)
%checked_handle(API::Frame)

// A stream hands its modifiers out as AbstractModifier; scripts get the
// modifier's own class, so that its setters are there to call.
%typemap(out, noblock=1) API::AbstractModifier * {
    {
        swig_type_info* modifierType = $descriptor(API::AbstractModifier *);
        if (dynamic_cast<API::MultipleBurstModifier*>($1)) {
            modifierType = $descriptor(API::MultipleBurstModifier *);
        } else if (dynamic_cast<API::NormalDistributionTimingModifier*>($1)) {
            modifierType = $descriptor(API::NormalDistributionTimingModifier *);
        } else if (dynamic_cast<API::StreamGrowingSizeModifier*>($1)) {
            modifierType = $descriptor(API::StreamGrowingSizeModifier *);
        } else if (dynamic_cast<API::StreamRandomSizeModifier*>($1)) {
            modifierType = $descriptor(API::StreamRandomSizeModifier *);
        }
        $result = bmpy::ObjectToPython($1, modifierType, $descriptor(bmpy::CheckedHandle *));
    }
}
