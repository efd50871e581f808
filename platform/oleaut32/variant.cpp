// VARIANT values: initialising, clearing, copying and converting between the scalar types,
// strings, and interfaces. A conversion that cannot be made fails with DISP_E_TYPEMISMATCH,
// one whose value does not fit with DISP_E_OVERFLOW; the destination is left as it was.
#include <math.h>
#include <oleauto.h>
#include <stdio.h>
#include <stdlib.h>

#include <limits>
#include <string>

namespace {

bool IsInteger(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_INT:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// The list of types that may be cleared, copied or converted. VariantClear relies on it to know
// how a value is released, so a type added here that owns memory or a reference needs its own
// release step there, and a duplicate step in VariantCopy.
bool Supported(VARTYPE vt) {
    return IsInteger(vt) || vt == VT_EMPTY || vt == VT_NULL || vt == VT_R4 || vt == VT_R8 ||
           vt == VT_BOOL || vt == VT_BSTR || vt == VT_ERROR || vt == VT_UNKNOWN ||
           vt == VT_DISPATCH;
}

// The value of a numeric variant as a double (exact for every integer up to 2^53) and, for
// integers, as a 128-bit integer.
struct Number {
    // When this is true the value is in i and d stays 0; when it is false the value is in d.
    // Readers must test it first, since d is not filled in for integers.
    bool integer = true;
    __int128 i = 0;
    double d = 0;
};

// Rounds half to even, as automation does.
double RoundEven(double v) {
    double r = nearbyint(v);  // default rounding mode: to nearest, ties to even
    return r;
}

// Reads the whole string as one decimal number, with blanks and tabs allowed around it. The result
// is always a double, so "2.5" can still be rounded later by FitInteger.
HRESULT ParseNumber(BSTR s, Number* out) {
    std::string text;
    for (UINT i = 0, n = SysStringLen(s); i < n; i++) {
        // Characters beyond ASCII cannot be part of a number, and refusing them here makes the
        // narrowing to char below lossless.
        if (s[i] > 0x7F) return DISP_E_TYPEMISMATCH;
        text += char(s[i]);
    }
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    // An empty or blank string is a type mismatch, not zero.
    if (first == std::string::npos) return DISP_E_TYPEMISMATCH;
    text = text.substr(first, last - first + 1);
    // strtod would also accept hexadecimal, "inf" and "nan"; limiting the characters beforehand
    // keeps those out.
    for (char c : text)
        if (!(isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' ||
              c == 'e' || c == 'E'))
            return DISP_E_TYPEMISMATCH;
    char* end = nullptr;
    double d = strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1-2" leaves end at the '-' and a lone
    // "+" leaves it at the start. Both are refused.
    if (!end || *end) return DISP_E_TYPEMISMATCH;
    // A well-formed number too large for a double, such as "1e999", comes back as infinity and
    // counts as overflow rather than a mismatch.
    if (!std::isfinite(d)) return DISP_E_OVERFLOW;
    out->integer = false;
    out->d = d;
    return S_OK;
}

// Integers, booleans and VT_EMPTY fill out->i, while floating-point values and numeric text fill
// out->d and switch off the integer flag. The caller passes a fresh Number, because the integer
// cases leave that flag at its default of true.
HRESULT ToNumber(const VARIANT* v, Number* out) {
    switch (v->vt) {
        case VT_EMPTY:
            out->i = 0;
            return S_OK;
        case VT_I1:
            out->i = v->cVal;
            return S_OK;
        case VT_I2:
            out->i = v->iVal;
            return S_OK;
        case VT_I4:
            out->i = v->lVal;
            return S_OK;
        case VT_INT:
            out->i = v->intVal;
            return S_OK;
        case VT_I8:
            out->i = v->llVal;
            return S_OK;
        case VT_UI1:
            out->i = v->bVal;
            return S_OK;
        case VT_UI2:
            out->i = v->uiVal;
            return S_OK;
        case VT_UI4:
            out->i = v->ulVal;
            return S_OK;
        case VT_UINT:
            out->i = v->uintVal;
            return S_OK;
        case VT_UI8:
            out->i = v->ullVal;
            return S_OK;
        case VT_BOOL:
            // Any nonzero boolean becomes exactly -1, the value of VARIANT_TRUE, so True converted
            // to VT_I4 gives -1 and to VT_UI1 overflows.
            out->i = v->boolVal ? -1 : 0;
            return S_OK;
        case VT_R4:
            out->integer = false;
            out->d = v->fltVal;
            return S_OK;
        case VT_R8:
            out->integer = false;
            out->d = v->dblVal;
            return S_OK;
        case VT_BSTR: {
            // A null BSTR is treated as an empty string, which then fails in ParseNumber.
            std::u16string s(v->bstrVal ? v->bstrVal : u"", SysStringLen(v->bstrVal));
            // Only a to z are folded, so the match with TRUE and FALSE ignores case without
            // depending on a locale.
            for (auto& c : s) c = char16_t(c >= u'a' && c <= u'z' ? c - 32 : c);
            if (s == u"TRUE") {
                out->i = -1;
                return S_OK;
            }
            if (s == u"FALSE") {
                out->i = 0;
                return S_OK;
            }
            return ParseNumber(v->bstrVal, out);
        }
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

template <class T>
HRESULT FitInteger(const Number& n, T* out) {
    // 128 bits hold the full range of both LONGLONG and ULONGLONG, so one signed comparison serves
    // every target type: -1 against an unsigned type is simply below its minimum of 0.
    __int128 value;
    if (n.integer) {
        value = n.i;
    } else {
        double r = RoundEven(n.d);
        // The range is checked before the cast because casting a double that does not fit is
        // undefined. The bounds lie just outside the 64-bit limits and leave the exact decision to
        // the test below. Written as a negation, it also catches NaN, for which both comparisons
        // are false.
        if (!(r >= -9.3e18 && r <= 1.85e19)) return DISP_E_OVERFLOW;
        value = static_cast<__int128>(r);
    }
    if (value < static_cast<__int128>(std::numeric_limits<T>::min()) ||
        value > static_cast<__int128>(std::numeric_limits<T>::max()))
        return DISP_E_OVERFLOW;
    *out = static_cast<T>(value);
    return S_OK;
}

// Widens unit by unit, which is correct only for ASCII; the callers' text is digits, signs and the
// like.
std::u16string Text(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Builds the text in narrow characters and widens it once at the end. Convert has already turned
// away null, error and interface sources, so the default case sees integers only.
HRESULT ToString(const VARIANT* v, USHORT flags, BSTR* out) {
    std::string text;
    switch (v->vt) {
        case VT_EMPTY:
            break;
        case VT_BOOL:
            text = (flags & VARIANT_ALPHABOOL) ? (v->boolVal ? "True" : "False")
                                               : (v->boolVal ? "-1" : "0");
            break;
        case VT_R4:
        case VT_R8: {
            double d = v->vt == VT_R4 ? double(v->fltVal) : v->dblVal;
            char buffer[64];
            // These are the digits each type can hold reliably. A float of 0.1 widened to double
            // would print as 0.100000001490116 with 15 digits, but gives 0.1 with 7.
            snprintf(buffer, sizeof buffer, v->vt == VT_R4 ? "%.7G" : "%.15G", d);
            text = buffer;
            break;
        }
        case VT_BSTR:
            *out = SysAllocStringLen(v->bstrVal, SysStringLen(v->bstrVal));
            return *out || !v->bstrVal ? S_OK : E_OUTOFMEMORY;
        default: {
            Number n;
            HRESULT hr = ToNumber(v, &n);
            if (FAILED(hr)) return hr;
            // Negating in 128 bits cannot overflow, even for the smallest LONGLONG.
            bool negative = n.i < 0;
            unsigned __int128 u = negative ? static_cast<unsigned __int128>(-n.i)
                                           : static_cast<unsigned __int128>(n.i);
            // Digits come out lowest first and are put in front: -42 gives "2", then "42", then
            // the sign. The loop runs at least once so that zero becomes "0".
            do {
                text.insert(text.begin(), char('0' + int(u % 10)));
                u /= 10;
            } while (u);
            if (negative) text.insert(text.begin(), '-');
        }
    }
    std::u16string wide = Text(text);
    *out = SysAllocStringLen(wide.data(), UINT(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Builds the converted value in a separate variant and never touches src, which lets the caller
// convert in place. On failure result may already carry the target type without a valid value, so
// it must not be cleared.
HRESULT Convert(VARIANT* result, const VARIANT* src, USHORT flags, VARTYPE vt) {
    VariantInit(result);
    // VariantCopy clears its destination first, so it depends on the VariantInit above. This path
    // also lets VT_NULL and VT_ERROR through when source and target are the same type.
    if (src->vt == vt) return VariantCopy(result, src);
    result->vt = vt;
    switch (vt) {
        case VT_EMPTY:
            return S_OK;
        // Nothing else converts to these two; equal types were handled above.
        case VT_NULL:
        case VT_ERROR:
            return DISP_E_TYPEMISMATCH;
        case VT_BSTR:
            if (src->vt == VT_NULL || src->vt == VT_ERROR || src->vt == VT_UNKNOWN ||
                src->vt == VT_DISPATCH)
                return DISP_E_TYPEMISMATCH;
            return ToString(src, flags, &result->bstrVal);
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            if (src->vt != VT_UNKNOWN && src->vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
            IUnknown* from = src->punkVal;
            if (!from) {
                result->punkVal = nullptr;
                return S_OK;
            }
            // QueryInterface gives result its own reference, independent of the one src holds. Any
            // refusal by the object is reported as a type mismatch.
            return from->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch,
                                        reinterpret_cast<void**>(&result->punkVal)) == S_OK
                       ? S_OK
                       : DISP_E_TYPEMISMATCH;
        }
        default:
            break;
    }
    if (src->vt == VT_NULL || src->vt == VT_ERROR || src->vt == VT_UNKNOWN ||
        src->vt == VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    Number n;
    HRESULT hr = ToNumber(src, &n);
    if (FAILED(hr)) return hr;
    switch (vt) {
        case VT_BOOL:
            // The value is compared with zero without rounding, so 0.4 is true although it would
            // become 0 as an integer.
            result->boolVal = (n.integer ? n.i != 0 : n.d != 0) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case VT_R8:
            result->dblVal = n.integer ? double(n.i) : n.d;
            return S_OK;
        case VT_R4: {
            double d = n.integer ? double(n.i) : n.d;
            // Casting a double beyond the float range is undefined, so it is refused first;
            // infinity is refused as well.
            if (fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
            result->fltVal = float(d);
            return S_OK;
        }
        case VT_I1:
            return FitInteger(n, &result->cVal);
        case VT_I2:
            return FitInteger(n, &result->iVal);
        case VT_I4:
            return FitInteger(n, &result->lVal);
        case VT_INT:
            return FitInteger(n, &result->intVal);
        case VT_I8:
            return FitInteger(n, &result->llVal);
        case VT_UI1:
            return FitInteger(n, &result->bVal);
        case VT_UI2:
            return FitInteger(n, &result->uiVal);
        case VT_UI4:
            return FitInteger(n, &result->ulVal);
        case VT_UINT:
            return FitInteger(n, &result->uintVal);
        case VT_UI8:
            return FitInteger(n, &result->ullVal);
        default:
            return DISP_E_BADVARTYPE;
    }
}

}  // namespace

STDAPI_(void) VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    // Overwrites without releasing anything, so a variant that already owns a string or interface
    // must go through VariantClear instead.
    memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

STDAPI VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    // A by-reference variant only points at data that belongs to someone else, so the pointer is
    // dropped and nothing is freed.
    if (pvarg->vt & VT_BYREF) {
        pvarg->vt = VT_EMPTY;
        return S_OK;
    }
    if (!Supported(pvarg->vt)) return DISP_E_BADVARTYPE;
    if (pvarg->vt == VT_BSTR) SysFreeString(pvarg->bstrVal);
    if ((pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) && pvarg->punkVal)
        pvarg->punkVal->Release();
    VariantInit(pvarg);
    return S_OK;
}

STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (!(pvargSrc->vt & VT_BYREF) && !Supported(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    // Copying onto itself must stop here, or the clear below would release the very value being
    // copied.
    if (pvargDest == pvargSrc) return S_OK;
    VARIANT copy = *pvargSrc;
    if (pvargSrc->vt == VT_BSTR && pvargSrc->bstrVal) {
        // Copies by byte length, which preserves embedded zeros and an odd last byte.
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                             SysStringByteLen(pvargSrc->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    }
    // The reference is added before the destination is cleared, so an object whose last reference
    // is held by the destination survives the copy.
    if ((pvargSrc->vt == VT_UNKNOWN || pvargSrc->vt == VT_DISPATCH) && pvargSrc->punkVal)
        pvargSrc->punkVal->AddRef();
    // The destination is cleared only after the copy is complete, so a failed allocation leaves it
    // as it was. If clearing fails, the copy is released again.
    HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

// Does the work for VariantChangeType too. The locale argument has no effect; numbers and text are
// converted the same way for every caller.
STDAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags,
                           VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    if ((pvarSrc->vt & VT_BYREF) || !Supported(pvarSrc->vt) || !Supported(vt))
        return DISP_E_BADVARTYPE;
    // The string work in Convert can throw when memory runs out, and an exception must not cross
    // this API boundary, so it becomes an HRESULT.
    try {
        VARIANT result;
        HRESULT hr = Convert(&result, pvarSrc, wFlags, vt);
        if (FAILED(hr)) {
            if (result.vt == VT_BSTR || result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH)
                result.vt = VT_EMPTY;
            return hr;
        }
        // Source and destination may be the same variant.
        hr = VariantClear(pvargDest);
        // A destination of unknown type cannot be cleared; the finished result is then released so
        // that its string or reference does not leak.
        if (FAILED(hr)) {
            VariantClear(&result);
            return hr;
        }
        *pvargDest = result;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                         VARTYPE vt) {
    return VariantChangeTypeEx(pvargDest, pvarSrc, 0, wFlags, vt);
}
