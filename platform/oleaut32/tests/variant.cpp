// BSTR strings and VARIANT conversions as automation callers use them.
#include <gtest/gtest.h>
#include <oleauto.h>

#include <string>

namespace {

TEST(Bstr, LengthPrefixAndTerminator) {
    // SysStringLen counts 16-bit units and SysStringByteLen counts bytes, both without the
    // terminator: "Delay" is 5 units and 10 bytes, and s[5] is the zero that follows them.
    BSTR s = SysAllocString(u"Delay");
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(5u, SysStringLen(s));
    EXPECT_EQ(10u, SysStringByteLen(s));
    EXPECT_EQ(0, s[5]);
    // SysReAllocString frees the old string and stores the new pointer in s, so one SysFreeString
    // is enough at the end.
    EXPECT_TRUE(SysReAllocString(&s, u"Bypass on"));
    EXPECT_EQ(std::u16string(u"Bypass on"), s);
    SysFreeString(s);
    BSTR bytes = SysAllocStringByteLen("abc", 3);  // an odd byte count
    EXPECT_EQ(3u, SysStringByteLen(bytes));
    // Three bytes hold one whole 16-bit unit (3 / 2 = 1), so the odd byte shows only in the byte
    // length.
    EXPECT_EQ(1u, SysStringLen(bytes));
    SysFreeString(bytes);
    // The explicit length carries the string past the zero in its middle; SysAllocString would
    // stop there and report 1.
    BSTR embedded = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(3u, SysStringLen(embedded));
    SysFreeString(embedded);
    // A null BSTR stands for an empty string: its length is 0 and freeing it does nothing.
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    SysFreeString(nullptr);
}

VARIANT I4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
VARIANT R8(double v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R8;
    x.dblVal = v;
    return x;
}
// The variant returned owns the new string, so whoever receives it must pass it to VariantClear.
VARIANT Str(const char16_t* s) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = SysAllocString(s);
    return x;
}

TEST(Variant, ChangeTypeTable) {
    struct Case {
        const char* what;
        // String sources are allocated while the table is built and released at the end of each
        // loop pass.
        VARIANT from;
        VARTYPE to;
        HRESULT result;
        LONGLONG integer;      // for integer results
        const char16_t* text;  // for string results
    } cases[] = {
        {"I4 to I2", I4(-300), VT_I2, S_OK, -300, nullptr},
        {"I4 too big for I2", I4(40000), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {"negative to UI1", I4(-1), VT_UI1, DISP_E_OVERFLOW, 0, nullptr},
        {"R8 rounds half to even", R8(2.5), VT_I4, S_OK, 2, nullptr},
        {"R8 rounds 3.5 up", R8(3.5), VT_I4, S_OK, 4, nullptr},
        {"huge R8", R8(1e20), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {"text to I4", Str(u" 1234 "), VT_I4, S_OK, 1234, nullptr},
        {"text not a number", Str(u"12ab"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"I4 to text", I4(-42), VT_BSTR, S_OK, 0, u"-42"},
        {"R8 to text", R8(0.25), VT_BSTR, S_OK, 0, u"0.25"},
        {"text to BOOL", Str(u"true"), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(c.result, VariantChangeType(&out, &c.from, 0, c.to));
        if (c.result == S_OK) {
            // The type is asserted first because the checks below read the union member that
            // belongs to it.
            ASSERT_EQ(c.to, out.vt);
            if (c.to == VT_BSTR)
                EXPECT_EQ(std::u16string(c.text), out.bstrVal);
            else if (c.to == VT_I2)
                EXPECT_EQ(c.integer, out.iVal);
            else if (c.to == VT_BOOL)
                EXPECT_EQ(c.integer, out.boolVal);
            else
                EXPECT_EQ(c.integer, out.lVal);
        } else {
            EXPECT_EQ(VT_EMPTY, out.vt);  // untouched on failure
        }
        VariantClear(&out);
        VariantClear(&c.from);
    }
}

TEST(Variant, NullAndInterfacesDoNotBecomeNumbers) {
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &null, 0, VT_I4));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &null, 0, VT_BSTR));
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x7F;
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantChangeType(&out, &bad, 0, VT_I4));
    // VariantClear tests the type before it touches the value, so an unknown type is refused here
    // too.
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&bad));
}

TEST(Variant, CopyAndInPlaceChangeOwnTheirStrings) {
    VARIANT a = Str(u"text");
    VARIANT b;
    VariantInit(&b);
    ASSERT_EQ(S_OK, VariantCopy(&b, &a));
    // Different pointers show that the copy has its own string, which is why a and b can both be
    // cleared below.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(std::u16string(u"text"), b.bstrVal);
    VARIANT n = I4(7);
    ASSERT_EQ(S_OK, VariantChangeType(&n, &n, 0, VT_BSTR));  // in place
    EXPECT_EQ(std::u16string(u"7"), n.bstrVal);
    ASSERT_EQ(S_OK, VariantChangeType(&n, &n, 0, VT_I4));
    EXPECT_EQ(7, n.lVal);
    VARIANT t;
    VariantInit(&t);
    t.vt = VT_BOOL;
    t.boolVal = VARIANT_TRUE;
    VARIANT s;
    VariantInit(&s);
    // Without VARIANT_ALPHABOOL the same value would become "-1".
    ASSERT_EQ(S_OK, VariantChangeType(&s, &t, VARIANT_ALPHABOOL, VT_BSTR));
    EXPECT_EQ(std::u16string(u"True"), s.bstrVal);
    // The boolean t owns nothing and is left out; n is an integer again by now, so clearing it
    // only resets it.
    for (VARIANT* v : {&a, &b, &n, &s}) VariantClear(v);
}

}  // namespace
