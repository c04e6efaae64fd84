// The value types of amounts and times that results hand to scripts. They are
// plain values: Python owns its copies, and scripts may build their own.

%{
#include "api/core/TimeConvertor.h"
#include "common/DataRate.h"
#include "common/DataSize.h"
#include "common/Duration.h"
%}

// print() shows the text with its unit; repr() the value as a script builds it
// (the count of its unit), or the text where no count rebuilds it.
%define %printable_value(TYPE, SHOWN_AS)
%extend TYPE {
%pythoncode %{
    def __str__(self):
        return self.toString()

    def _shown_as(self):
        return SHOWN_AS
%}
}
%enddef

%printable_value(API::DataSize, "DataSize(%d)" % self.BytesGet())
%printable_value(API::Duration, "Duration(%d)" % self.NanosecondsGet())
%printable_value(API::DataRate, "<burstmill.DataRate %s>" % self.toString())


namespace API {
class DataSize {
public:
    explicit DataSize(long long bytes);
    long long BytesGet() const;
    double KibiBytesGet() const;
    double MebiBytesGet() const;
    double GibiBytesGet() const;
    std::string toString() const;
    bool operator<(const DataSize& other) const;
    bool operator==(const DataSize& other) const;
};

class Duration {
public:
    explicit Duration(long long nanoseconds);
    long long NanosecondsGet() const;
    double MicrosecondsGet() const;
    double MillisecondsGet() const;
    double SecondsGet() const;
    std::string toString() const;
    bool operator<(const Duration& other) const;
    bool operator==(const Duration& other) const;
};

class DataRate {
public:
    DataRate(DataSize size, Duration duration);
    double ByteRateGet() const;
    double BitRateGet() const;
    double KbpsGet() const;
    double MbpsGet() const;
    double GbpsGet() const;
    double bitrate() const;
    double byterate() const;
    std::string toString() const;
};

// Scripts reach the millisecond conversions only; a convertor itself is built by
// the API from a time text.
%nodefaultctor TimeConvertor;
class TimeConvertor {
public:
    unsigned long long GetNanoseconds() const;
    static long long MillisecondsIntToNanoseconds(int milliseconds);
    static long long MillisecondsLongToNanoseconds(long long milliseconds);
    long long ToMillisecondsLong() const;
    unsigned int ToMillisecondsInt() const;
};
}
