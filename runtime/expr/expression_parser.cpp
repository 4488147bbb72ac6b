/*
 * Turns expression text into a tree of nodes held by index in a shared Program, and answers
 * questions about the result. compile() splits the text into tokens, then a recursive-descent
 * parser goes down one method per precedence level, from or to literals, columns and calls, adding
 * children before their parents. Parse methods return a node index, or -1 once an error is
 * recorded, and that -1 travels up to run(). Pure parts built from constants are evaluated as soon
 * as they are added, so evaluate() has less to walk. A failed compile keeps its text and error but
 * no nodes.
 */
#include "runtime/expr/expression_p.h"
#include "runtime/expr/quote.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace rt {

namespace {

// A context with no rows, for folding constant parts at compile time.
class NoRows final : public ExprContext {
public:
    Value column(int, int) const override { return Value(); }
    int rowCount() const override { return 0; }
};

} // namespace

// ---- lexer ----------------------------------------------------------------------

namespace {

enum class Tok {
    End, Number, String, Ident, LParen, RParen, Comma, Plus, Minus, Star, Slash, Eq, Ne, Lt, Le, Gt, Ge
};

// pos is an offset into the text, used for error positions. The End token carries the text's
// length, so an error at the very end has a position too.
struct Token {
    Tok kind = Tok::End;
    int pos = 0;
    QString text;   // identifier, or the contents of a string literal
    Value number;
};

QString describeChar(QChar c)
{
    if (c.isPrint() && !c.isSpace()) return QStringLiteral("'%1'").arg(c);
    return QStringLiteral("de código %1").arg(c.unicode());
}

// Splits the text into tokens; on failure sets `error` and `errorPos`.
bool tokenize(QStringView s, std::vector<Token>& out, QString& error, int& errorPos)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Checks the bound itself, so isDigit(i + 1) may look past the end. Only ASCII 0 to 9 count;
    // QChar::isDigit would also let in digits of other scripts.
    auto isDigit = [&](qsizetype k) { return k < n && s[k] >= u'0' && s[k] <= u'9'; };
    while (true) {
        while (i < n && s[i].isSpace()) ++i;
        Token t;
        t.pos = int(i);
        if (i >= n) {
            // Pushed even for empty text, so success leaves at least one token; run() and cur()
            // rely on that.
            out.push_back(t);
            return true;
        }
        const QChar c = s[i];
        // A point starts a number only when a digit follows: .5 is a number, a lone point ends up
        // as an invalid character. A sign is not part of the number, so -5 is read as Minus and 5.
        if (isDigit(i) || (c == u'.' && isDigit(i + 1))) {
            const qsizetype start = i;
            while (isDigit(i)) ++i;
            bool point = false;
            if (i < n && s[i] == u'.') {
                point = true;
                ++i;
                while (isDigit(i)) ++i;
            }
            const QStringView digits = s.mid(start, i - start);
            bool ok = false;
            // Whole numbers stay integers while they fit 64 bits; with a point, or when too long,
            // ok is false and the digits go to Decimal. So 9223372036854775807 becomes an integer
            // and 9223372036854775808 a Decimal.
            const qint64 v = point ? 0 : digits.toLongLong(&ok);
            if (ok) {
                t.number = Value(static_cast<long long>(v));
            } else if (auto d = Decimal::parse(digits)) {
                t.number = Value(*d);
            } else {
                error = QStringLiteral("el número %1 es demasiado grande").arg(digits.left(40));
                errorPos = int(start);
                return false;
            }
            t.kind = Tok::Number;
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'_')) ++i;
            t.kind = Tok::Ident;
            t.text = s.mid(start, i - start).toString();
        } else if (c == u'\'' || c == u'"') {
            // Only the quote that opened the text closes it, so the other kind can stand inside
            // without an escape.
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar d = s[i++];
                if (d == c) {
                    closed = true;
                    break;
                }
                // The character after an escape is taken literally, whatever it is, including the
                // quote or the escape itself. An escape at the very end has nothing to protect,
                // and the text counts as unclosed.
                if (d == kLiteralEscape) {
                    if (i >= n) break;
                    t.text += s[i++];
                } else {
                    t.text += d;
                }
            }
            if (!closed) {
                error = QStringLiteral("falta cerrar el texto");
                errorPos = t.pos;
                return false;
            }
            t.kind = Tok::String;
        } else {
            ++i;
            // At the end of the text this is a null character, which completes no two-character
            // operator.
            const QChar next = i < n ? s[i] : QChar();
            switch (c.unicode()) {
            case u'(': t.kind = Tok::LParen; break;
            case u')': t.kind = Tok::RParen; break;
            case u',': t.kind = Tok::Comma; break;
            case u'+': t.kind = Tok::Plus; break;
            case u'-': t.kind = Tok::Minus; break;
            case u'*': t.kind = Tok::Star; break;
            case u'/': t.kind = Tok::Slash; break;
            case u'=': t.kind = Tok::Eq; break;
            case u'<':
                if (next == u'>') { t.kind = Tok::Ne; ++i; }
                else if (next == u'=') { t.kind = Tok::Le; ++i; }
                else t.kind = Tok::Lt;
                break;
            case u'>':
                if (next == u'=') { t.kind = Tok::Ge; ++i; }
                else t.kind = Tok::Gt;
                break;
            default:
                error = QStringLiteral("carácter no válido %1").arg(describeChar(c));
                errorPos = t.pos;
                return false;
            }
        }
        out.push_back(std::move(t));
    }
}

// ---- parser ---------------------------------------------------------------------

class Parser {
public:
    // Keeps references only, so the program and the resolver must outlive the parser; compile()
    // uses it within a single call.
    Parser(Expression::Program& p, const ColumnResolver& columns) : p_(p), columns_(columns) {}

    bool run(QStringView text)
    {
        if (!tokenize(text, toks_, p_.error, p_.errorPos)) return false;
        if (toks_.front().kind == Tok::End) return fail(0, QStringLiteral("la expresión está vacía"));
        const int root = parseOr();
        if (root < 0) return false;
        // parseOr() stops at the first token it cannot use, so whatever is left over is an error:
        // for 1 2 it returns after the 1, and the message names the second number.
        if (cur().kind != Tok::End) {
            if (cur().kind == Tok::RParen) return fail(cur().pos, QStringLiteral("sobra un paréntesis de cierre"));
            return fail(cur().pos, QStringLiteral("se esperaba un operador antes de %1").arg(tokenText(cur())));
        }
        p_.root = root;
        return true;
    }

private:
    const Token& cur() const { return toks_[i_]; }
    // Past the last token this gives End, so looking ahead needs no bound check.
    const Token& peek(size_t k = 1) const { return toks_[std::min(i_ + k, toks_.size() - 1)]; }
    // Stops on End, which keeps cur() valid however often a rule moves on.
    void advance() { if (i_ + 1 < toks_.size()) ++i_; }
    bool isWord(const Token& t, QStringView w) const
    {
        return t.kind == Tok::Ident && t.text.compare(w, Qt::CaseInsensitive) == 0;
    }
    // Words that cannot be column names. case is left out because it acts as a keyword only before
    // a parenthesis, so a column may be called case.
    bool isKeyword(const Token& t) const
    {
        for (QStringView w : {u"and", u"or", u"not", u"like", u"for", u"all", u"when", u"then", u"else"})
            if (isWord(t, w)) return true;
        return false;
    }

    QString tokenText(const Token& t) const
    {
        switch (t.kind) {
        case Tok::End: return QStringLiteral("el final");
        case Tok::Ident: return u'\'' + t.text + u'\'';
        case Tok::String: return QStringLiteral("un texto");
        case Tok::Number: return QStringLiteral("un número");
        // Operator tokens keep no text, so the operator is cut from the source by its position.
        default: {
            const bool twoChars = t.kind == Tok::Ne || t.kind == Tok::Le || t.kind == Tok::Ge;
            return QStringLiteral("'%1'").arg(p_.text.mid(t.pos, twoChars ? 2 : 1));
        }
        }
    }

    // Only the first error is kept; a later report cannot overwrite it. Returns false so that a
    // caller can record the error and leave in one statement.
    bool fail(int pos, const QString& message)
    {
        if (p_.error.isEmpty()) {
            p_.error = message;
            p_.errorPos = pos;
        }
        return false;
    }
    int failNode(int pos, const QString& message)
    {
        fail(pos, message);
        return -1;
    }

    bool expect(Tok kind, const QString& what)
    {
        if (cur().kind == kind) {
            advance();
            return true;
        }
        return fail(cur().pos, QStringLiteral("se esperaba %1 y se encontró %2").arg(what, tokenText(cur())));
    }

    // The ')' that closes a parenthesis or a call; `what` is what else
    // could have stood there.
    bool closeParen(const QString& what)
    {
        if (cur().kind == Tok::End) return fail(cur().pos, QStringLiteral("falta un paréntesis de cierre"));
        return expect(Tok::RParen, what);
    }

    // Guards the recursion of nested parentheses, calls and unary chains.
    struct Nest {
        Parser& p;
        // The destructor runs on each way out of a parse method, so depth_ falls back after errors
        // too. parseOr(), prefix() and parseCall() each hold one, hence a nested call costs two
        // levels: its own and that of the argument's parseOr().
        explicit Nest(Parser& q) : p(q) { ++p.depth_; }
        ~Nest() { --p.depth_; }
        bool tooDeep() const { return p.depth_ > Expression::kMaxDepth; }
    };
    int tooDeep(int pos) { return failNode(pos, QStringLiteral("la expresión está anidada demasiado")); }

    // Appends a node whose children already exist. Its height is one more than that of the tallest
    // child, counting both `children` and its slice of args. Nest bounds the parser's recursion,
    // but a + b + c + d is read in a loop and still grows one level per operator, so the height is
    // checked here to bound the recursion of eval().
    int add(Node n, int pos, std::initializer_list<int> children = {})
    {
        for (int ch : children)
            if (ch >= 0) n.height = std::max(n.height, p_.nodes[size_t(ch)].height + 1);
        for (int k = 0; k < n.argc; ++k)
            n.height = std::max(n.height, p_.nodes[size_t(p_.args[size_t(n.firstArg + k)])].height + 1);
        if (n.height > Expression::kMaxDepth) return tooDeep(pos);
        p_.nodes.push_back(std::move(n));
        // fold() may replace the node in place but does not move it, so the index stays good for
        // the parent.
        const int index = int(p_.nodes.size() - 1);
        fold(index);
        return index;
    }

    // A missing operand (-1) counts as constant; otherwise unary nodes and calls could not be
    // folded.
    bool isConst(int n) const { return n < 0 || p_.nodes[size_t(n)].op == Op::Const; }

    // Computes parts made of constants once, at compile time.
    void fold(int index)
    {
        Node& n = p_.nodes[size_t(index)];
        // A literal is already in its final form, and a column evaluated against NoRows would be
        // frozen as null.
        if (n.op == Op::Const || n.op == Op::Column) return;
        // Calls that are not Pure wait for evaluate(), when the real context is there.
        if (n.op == Op::Call && findFunctionKind(n.fn) != FnKind::Pure) return;
        bool constant = isConst(n.a) && isConst(n.b);
        for (int k = 0; k < n.argc && constant; ++k) constant = isConst(p_.args[size_t(n.firstArg + k)]);
        if (!constant) return;
        static const NoRows none;
        const Value v = p_.eval(index, none, 0);
        // A default Node is a constant, as with the literals in parsePrimary(), and its height
        // starts afresh. So 1 + 2 + 3 + 4 does not grow taller: it shrinks to 3, then 6, then 10.
        // The old operands stay in the arrays with nothing pointing to them from here.
        Node folded;
        folded.value = v;
        p_.nodes[size_t(index)] = std::move(folded);
    }

    static FnKind findFunctionKind(Fn fn)
    {
        for (const FnInfo& f : kFunctions)
            if (f.fn == fn) return f.kind;
        return FnKind::Pure;
    }

    int binary(Op op, int a, int b, int pos)
    {
        // leftAssociative() hands over whatever the right side returned, so a failed operand is
        // stopped here.
        if (a < 0 || b < 0) return -1;
        if (op == Op::Like) return makeLike(a, b, pos);
        Node n;
        n.op = op;
        n.a = a;
        n.b = b;
        return add(std::move(n), pos, {a, b});
    }

    // The binary operator a token stands for, if any.
    std::optional<Op> binaryOp(const Token& t) const
    {
        switch (t.kind) {
        case Tok::Plus: return Op::Add;
        case Tok::Minus: return Op::Sub;
        case Tok::Star: return Op::Mul;
        case Tok::Slash: return Op::Div;
        case Tok::Eq: return Op::Eq;
        case Tok::Ne: return Op::Ne;
        case Tok::Lt: return Op::Lt;
        case Tok::Le: return Op::Le;
        case Tok::Gt: return Op::Gt;
        case Tok::Ge: return Op::Ge;
        case Tok::Ident:
            if (isWord(t, u"or")) return Op::Or;
            if (isWord(t, u"and")) return Op::And;
            if (isWord(t, u"like")) return Op::Like;
            return std::nullopt;
        default: return std::nullopt;
        }
    }

    // One precedence level: operands parsed by `operand`, joined from the
    // left while the current token is one of the level's operators.
    int leftAssociative(int (Parser::*operand)(), std::initializer_list<Op> ops)
    {
        int left = (this->*operand)();
        while (left >= 0) {
            const std::optional<Op> op = binaryOp(cur());
            if (!op || std::find(ops.begin(), ops.end(), *op) == ops.end()) break;
            const int pos = cur().pos;
            advance();
            // The result becomes the left operand of the next round: 10 - 3 - 2 is built as (10 -
            // 3) - 2 and gives 5, not 9. After a failure left is -1, which ends the loop.
            left = binary(*op, left, (this->*operand)(), pos);
        }
        return left;
    }

    // Entry point for a full subexpression. Parentheses, call arguments and the parts of case all
    // come back here, so this is where their nesting is counted.
    int parseOr()
    {
        Nest nest(*this);
        if (nest.tooDeep()) return tooDeep(cur().pos);
        return leftAssociative(&Parser::parseAnd, {Op::Or});
    }

    int parseAnd() { return leftAssociative(&Parser::parseNot, {Op::And}); }

    // not binds looser than the comparisons: not a = b means not (a = b).
    int parseNot()
    {
        if (!isWord(cur(), u"not")) return parseCompare();
        return prefix(Op::Not, &Parser::parseNot);
    }

    // A prefix operator (not, unary minus) at the current token, applied to
    // what `operand` parses after it (which may be the same operator again).
    int prefix(Op op, int (Parser::*operand)())
    {
        Nest nest(*this);
        const int pos = cur().pos;
        if (nest.tooDeep()) return tooDeep(pos);
        advance();
        const int a = (this->*operand)();
        if (a < 0) return -1;
        Node n;
        n.op = op;
        n.a = a;
        return add(std::move(n), pos, {a});
    }

    // The comparisons and like share one level and chain from the left: a = b = c compares the
    // result of a = b with c.
    int parseCompare()
    {
        return leftAssociative(&Parser::parseAdd, {Op::Eq, Op::Ne, Op::Lt, Op::Le, Op::Gt, Op::Ge, Op::Like});
    }

    // Prepares what can be known before a row is seen: whether the subject is wrapped in lower,
    // and the split pattern if it is constant.
    int makeLike(int subject, int pattern, int pos)
    {
        if (subject < 0 || pattern < 0) return -1;
        Node n;
        n.op = Op::Like;
        n.a = subject;
        n.b = pattern;
        const Node& s = p_.nodes[size_t(subject)];
        // For lower(x) like p the node points straight at x, and the flag tells like() to match in
        // lower case instead of making the call.
        if (s.op == Op::Call && s.fn == Fn::Lower) {
            n.lowerSubject = true;
            n.a = p_.args[size_t(s.firstArg)];
        }
        const Node& pn = p_.nodes[size_t(pattern)];
        // A null pattern is left uncompiled; like() then evaluates it as it would a changing one
        // and returns null.
        if (pn.op == Op::Const && !pn.value.isNull()) {
            auto compiled = std::make_shared<LikePattern>();
            compiled->assign(pn.value.toString());
            n.like = std::move(compiled);
        }
        // s and pn refer into nodes, which may move when add() appends, so they must not be used
        // after this. The original subject is passed for the height, even if its lower call was
        // skipped.
        return add(std::move(n), pos, {subject, pattern});
    }

    int parseAdd() { return leftAssociative(&Parser::parseMul, {Op::Add, Op::Sub}); }
    int parseMul() { return leftAssociative(&Parser::parseUnary, {Op::Mul, Op::Div}); }

    int parseUnary()
    {
        // Minus binds tighter than multiplication: -a * b is (-a) * b.
        if (cur().kind != Tok::Minus) return parsePrimary();
        return prefix(Op::Neg, &Parser::parseUnary);
    }

    int parsePrimary()
    {
        const Token& t = cur();
        const int pos = t.pos;
        switch (t.kind) {
        case Tok::Number:
        case Tok::String: {
            Node n;
            n.value = t.kind == Tok::Number ? t.number : Value(t.text);
            advance();
            return add(std::move(n), pos);
        }
        case Tok::LParen: {
            advance();
            const int inner = parseOr();
            if (inner < 0) return -1;
            if (!closeParen(QStringLiteral("')'"))) return -1;
            // Parentheses leave no node of their own; the grouping lives in the shape of the tree.
            return inner;
        }
        case Tok::Ident:
            // A name before a parenthesis is a call, even if a column has the same name.
            if (peek().kind == Tok::LParen) return parseCall();
            if (!isKeyword(t)) {
                // Columns are resolved once, here, and the node keeps only the number. With an
                // empty resolver any name is reported as missing.
                const std::optional<int> col = columns_ ? columns_(t.text) : std::nullopt;
                if (!col) return failNode(pos, QStringLiteral("la columna '%1' no existe").arg(t.text));
                Node n;
                n.op = Op::Column;
                n.col = *col;
                advance();
                return add(std::move(n), pos);
            }
            // A keyword where a value should stand, as in a + then, gets the same message as a
            // misplaced operator.
            [[fallthrough]];
        default:
            if (t.kind == Tok::End) return failNode(pos, QStringLiteral("la expresión termina antes de tiempo"));
            return failNode(pos, QStringLiteral("se esperaba un valor y se encontró %1").arg(tokenText(t)));
        }
    }

    int parseCall()
    {
        const Token name = cur();
        Nest nest(*this);
        if (nest.tooDeep()) return tooDeep(name.pos);
        if (isWord(name, u"case")) return parseCase();
        const FnInfo* f = findFunction(name.text);
        if (!f) return failNode(name.pos, QStringLiteral("la función '%1' no existe").arg(name.text));
        advance();   // name
        advance();   // (
        std::vector<int> args;
        if (f->kind == FnKind::Aggregate) {
            // The flag is set only while an aggregate's argument is parsed, so it catches another
            // aggregate at any depth inside it, also within other calls or parentheses.
            if (inAggregate_) return failNode(name.pos, QStringLiteral("'%1' no puede ir dentro de otra suma o cuenta").arg(name.text));
            inAggregate_ = true;
            const int x = parseOr();
            // Cleared before the failure check, so both ways out leave it off.
            inAggregate_ = false;
            if (x < 0) return -1;
            args.push_back(x);
            if (isWord(cur(), u"for")) {
                // for all is accepted and skipped; nothing of it is kept in the node.
                advance();
                if (!isWord(cur(), u"all")) return failNode(cur().pos, QStringLiteral("se esperaba 'all' después de 'for'"));
                advance();
            }
            p_.usesAggregate = true;
        } else if (cur().kind != Tok::RParen) {
            while (true) {
                const int x = parseOr();
                if (x < 0) return -1;
                args.push_back(x);
                if (cur().kind != Tok::Comma) break;
                advance();
            }
        }
        if (!closeParen(QStringLiteral("',' o ')'"))) return -1;
        const int argc = int(args.size());
        if (argc < f->minArgs || argc > f->maxArgs) {
            const QString expected = f->minArgs != f->maxArgs
                ? QStringLiteral("de %1 a %2 argumentos").arg(f->minArgs).arg(f->maxArgs)
                : f->minArgs == 1 ? QStringLiteral("1 argumento")
                                  : QStringLiteral("%1 argumentos").arg(f->minArgs);
            return failNode(name.pos, QStringLiteral("la función '%1' lleva %2, no %3")
                .arg(name.text, expected).arg(argc));
        }
        if (f->fn == Fn::CurrentRow) p_.usesCurrentRow = true;
        if (f->fn == Fn::GetRow || f->fn == Fn::First) p_.usesRowNumbers = true;
        Node n;
        n.op = Op::Call;
        n.fn = f->fn;
        // The arguments wait in a local vector until the call is complete, because nested calls
        // append to p_.args meanwhile. For f(a, g(b), c) in an empty program, the argument of g
        // takes slot 0 and those of f take 1, 2 and 3, one unbroken run.
        n.firstArg = int(p_.args.size());
        n.argc = argc;
        p_.args.insert(p_.args.end(), args.begin(), args.end());
        return add(std::move(n), name.pos);
    }

    // case(x when v then r [when v then r ...] [else e])
    int parseCase()
    {
        const int pos = cur().pos;
        advance();   // case
        advance();   // (
        std::vector<int> args;
        const int x = parseOr();
        if (x < 0) return -1;
        args.push_back(x);
        // At least one when is required; the loop alone would accept case(x).
        if (!isWord(cur(), u"when")) return failNode(cur().pos, QStringLiteral("se esperaba 'when' en 'case'"));
        while (isWord(cur(), u"when")) {
            advance();
            const int v = parseOr();
            if (v < 0) return -1;
            if (!isWord(cur(), u"then")) return failNode(cur().pos, QStringLiteral("se esperaba 'then' en 'case'"));
            advance();
            const int r = parseOr();
            if (r < 0) return -1;
            args.push_back(v);
            args.push_back(r);
        }
        int otherwise = -1;
        if (isWord(cur(), u"else")) {
            advance();
            otherwise = parseOr();
            if (otherwise < 0) return -1;
        }
        if (!expect(Tok::RParen, QStringLiteral("')'"))) return -1;
        // args holds x and then pairs of value and result, so case(a when 1 then 'x' when 2 then
        // 'y') has argc 5. The else part sits in b, with -1 for none, and goes to add() separately
        // so that its height counts.
        Node n;
        n.op = Op::Case;
        n.b = otherwise;
        n.firstArg = int(p_.args.size());
        n.argc = int(args.size());
        p_.args.insert(p_.args.end(), args.begin(), args.end());
        return add(std::move(n), pos, {otherwise});
    }

    Expression::Program& p_;
    const ColumnResolver& columns_;
    std::vector<Token> toks_;
    size_t i_ = 0;
    int depth_ = 0;
    bool inAggregate_ = false;
};

} // namespace

// ---- public ---------------------------------------------------------------------

bool isTrue(const Value& v)
{
    switch (v.type()) {
    case Type::Bool:
    case Type::Int:
    case Type::Double:
    case Type::Decimal:
        return v.toBool();
    // Null, text, dates and times are not true, whatever they hold. The logical operators in
    // eval() share this rule, so not 'abc' gives true.
    default:
        return false;
    }
}

// Names match without regard to case, and the first of several equal names wins: with Id, name and
// ID, looking up id gives 0.
ColumnResolver columnsByName(const QStringList& names)
{
    QHash<QString, int> index;
    for (int i = 0; i < names.size(); ++i) {
        const QString key = names[i].toLower();
        if (!index.contains(key)) index.insert(key, i);
    }
    // Captures the index by value, so the resolver can outlive this call and the list it was built
    // from.
    return [index](QStringView name) -> std::optional<int> {
        const auto it = index.constFind(name.toString().toLower());
        if (it == index.constEnd()) return std::nullopt;
        return *it;
    };
}

Expression::Expression() = default;

Expression Expression::compile(QStringView text, const ColumnResolver& columns)
{
    auto p = std::make_shared<Program>();
    // Set before parsing, because tokenText() cuts operators out of it and error positions refer
    // to it.
    p->text = text.toString();
    Parser parser(*p, columns);
    if (!parser.run(p->text)) {
        p->nodes.clear();
        p->args.clear();
        p->root = -1;
    }
    Expression e;
    e.p_ = std::move(p);
    return e;
}

bool Expression::isValid() const { return p_ && p_->root >= 0; }

const QString& Expression::text() const
{
    static const QString none;
    return p_ ? p_->text : none;
}

const QString& Expression::errorMessage() const
{
    static const QString notCompiled = QStringLiteral("no hay una expresión");
    return p_ ? p_->error : notCompiled;
}

int Expression::errorPosition() const { return p_ ? p_->errorPos : -1; }

QString Expression::errorText() const
{
    if (isValid()) return QString();
    if (errorPosition() < 0) return QStringLiteral("Expresión no válida: %1").arg(errorMessage());
    return QStringLiteral("Expresión no válida (posición %1): %2").arg(errorPosition() + 1).arg(errorMessage());
}

Value Expression::evaluate(const ExprContext& ctx, int row) const
{
    return isValid() ? p_->eval(p_->root, ctx, row) : Value();
}

// Succeeds only for column = constant, or several of these joined by and, with the column on the
// left. a = 1 and b = 2 + 3 gives two pairs, the second with 5 because the sum was folded. a > 1,
// 5 = a, or an or between the parts makes the whole answer nullopt, never a partial list.
std::optional<std::vector<Expression::ColumnEquality>> Expression::columnEqualities() const
{
    if (!isValid()) return std::nullopt;
    std::vector<ColumnEquality> out;
    const auto& nodes = p_->nodes;
    const std::function<bool(int)> collect = [&](int n) {
        const Node& x = nodes[size_t(n)];
        if (x.op == Op::And) return collect(x.a) && collect(x.b);
        if (x.op != Op::Eq) return false;
        const Node& column = nodes[size_t(x.a)];
        const Node& constant = nodes[size_t(x.b)];
        if (column.op != Op::Column || constant.op != Op::Const) return false;
        out.push_back({column.col, constant.value});
        return true;
    };
    if (!collect(p_->root)) return std::nullopt;
    return out;
}

bool Expression::usesCurrentRow() const { return p_ && p_->usesCurrentRow; }
bool Expression::usesAggregate() const { return p_ && p_->usesAggregate; }
bool Expression::usesRowNumbers() const { return p_ && p_->usesRowNumbers; }

} // namespace rt
