// The statements of a resource script, turned into resources in their Windows formats.
#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rc_compiler.h"
#include "rc_lexer.h"

namespace zel::rc {

// Predefined resource types.
enum : uint32_t {
    kRtCursor = 1,
    kRtBitmap = 2,
    kRtIcon = 3,
    kRtMenu = 4,
    kRtDialog = 5,
    kRtString = 6,
    kRtAccelerator = 9,
    kRtRcdata = 10,
    kRtGroupCursor = 12,
    kRtGroupIcon = 14,
    kRtVersion = 16,
};

class Parser {
  public:
    Parser(Lexer& lexer, std::vector<std::string> includeDirs);
    Compiled Run();

    // Expressions: C operators over numbers and the known constants. `isLong` reports an
    // L suffix anywhere in the expression.
    uint32_t Expr(bool* isLong = nullptr);
    // A style: terms joined by '|', each optionally "NOT term", applied to `initial`.
    uint32_t StyleExpr(uint32_t initial);
    // One or more adjacent string literals.
    std::u16string ExpectString();
    NameOrId ParseName();
    bool NextIsExprStart();
    Lexer& Lex() { return lexer_; }

  private:
    uint32_t OrExpr(bool* isLong);
    uint32_t AndExpr(bool* isLong);
    uint32_t AddExpr(bool* isLong);
    uint32_t MulExpr(bool* isLong);
    uint32_t Unary(bool* isLong);

    void SkipMemoryFlags();
    // LANGUAGE / CHARACTERISTICS / VERSION before a resource's body; returns its language.
    uint16_t ResourceOptions();
    uint16_t ParseLanguage();
    void Add(NameOrId type, NameOrId name, uint16_t language, std::vector<uint8_t> data,
             const Token& at);

    void StringTable();
    void Accelerators(const NameOrId& name, const Token& at);
    void RawData(const NameOrId& type, const NameOrId& name, const Token& at);
    std::vector<uint8_t> RawDataBlock();
    void Dialog(const NameOrId& name, bool extended, const Token& at);
    void Menu(const NameOrId& name, bool extended, const Token& at);
    void VersionInfo(const NameOrId& name, const Token& at);
    void Bitmap(const NameOrId& name, const Token& at);
    void IconOrCursor(const NameOrId& name, bool cursor, const Token& at);

    // The file a statement names (quoted or bare), read whole.
    std::vector<uint8_t> ReadNamedFile();

    Lexer& lexer_;
    std::vector<std::string> includeDirs_;
    uint16_t language_ = 0x0409;
    std::vector<Resource> resources_;
    std::vector<std::string> dataFiles_;
    std::map<std::pair<uint16_t, uint32_t>, std::array<std::optional<std::u16string>, 16>> strings_;
    uint32_t nextIconId_ = 1;
    uint32_t nextCursorId_ = 1;
};

}  // namespace zel::rc
