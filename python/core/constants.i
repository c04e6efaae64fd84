// The module's global variables (read through `cvar`, never written): the
// integer bounds scripts check their arguments against. MAX_INT16 is the
// unsigned 16-bit bound, as scripts have always compared 16-bit fields (ports,
// identifiers) against it.

%{
namespace bmpy {
int MAX_INT16 = 65535;
int MAX_U_INT16 = 65535;
int MAX_INT32 = 2147483647;
unsigned int MAX_U_INT32 = 4294967295U;
long long MAX_INT64 = 9223372036854775807LL;
unsigned long long MAX_U_INT64 = 18446744073709551615ULL;
}
using bmpy::MAX_INT16;
using bmpy::MAX_U_INT16;
using bmpy::MAX_INT32;
using bmpy::MAX_U_INT32;
using bmpy::MAX_INT64;
using bmpy::MAX_U_INT64;
%}

%immutable;
int MAX_INT16;
int MAX_U_INT16;
int MAX_INT32;
unsigned int MAX_U_INT32;
long long MAX_INT64;
unsigned long long MAX_U_INT64;
%mutable;
