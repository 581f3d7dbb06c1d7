/*
 * Compiles a resource expression into a tree of nodes and matches names against it without regard
 * to case. compile() runs a recursive-descent parser that gives up on the first syntax error.
 * matches() pushes a set of positions through the tree instead of backtracking, so many partial
 * matches advance together and ambiguous repetitions do not multiply the work. The whole name must
 * match, not just a part of it.
 */
#include "sim/visa/rsrc_expression.h"

#include <cctype>
#include <utility>
#include <vector>

namespace tk6v::visa {

namespace {

char fold(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The set of positions in the name where a partial match may stand.
using Positions = std::vector<bool>;

bool empty(const Positions& p) {
    for (bool b : p)
        if (b)
            return false;
    return true;
}

} // namespace

// One piece of the expression. kind decides which fields count: literal, ranges with negated, or
// alternatives. A group in parentheses, like the root, is an Alternatives node even when it holds
// a single sequence.
struct ResourceExpression::Node {
    enum class Kind { Literal, Any, Class, Alternatives };
    enum class Repeat { Once, ZeroOrMore, OneOrMore };
    struct Range {
        char low;
        char high;
    };

    Kind kind = Kind::Literal;
    Repeat repeat = Repeat::Once;
    char literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
    // Alternatives: each one a sequence of nodes.
    std::vector<std::vector<Node>> alternatives;

    bool acceptsChar(char c) const {
        switch (kind) {
        case Kind::Literal: return fold(c) == fold(literal);
        case Kind::Any: return true;
        case Kind::Class: {
            bool in = false;
            for (const Range& r : ranges) {
                // Range bounds are kept as written, so both cases of c are tried: [A-F] takes 'b'
                // through 'B', and [a-f] takes 'B' through 'b'. Negation applies afterwards, so
                // [^a] refuses 'A' too.
                const char lower = fold(c);
                const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if ((lower >= r.low && lower <= r.high) || (upper >= r.low && upper <= r.high))
                    in = true;
            }
            return in != negated;
        }
        case Kind::Alternatives: break;
        }
        return false;
    }

    // Positions reachable by one occurrence of this node from any position in from.
    Positions stepOnce(std::string_view name, const Positions& from) const {
        Positions to(from.size(), false);
        if (kind != Kind::Alternatives) {
            for (std::size_t i = 0; i < name.size(); ++i)
                if (from[i] && acceptsChar(name[i]))
                    to[i + 1] = true;
            return to;
        }
        for (const auto& sequence : alternatives) {
            // Every alternative starts from the same positions, and the results are united.
            Positions p = from;
            for (const Node& n : sequence)
                p = n.step(name, p);
            for (std::size_t i = 0; i < to.size(); ++i)
                to[i] = to[i] || p[i];
        }
        return to;
    }

    // Positions reachable by this node with its repetition.
    Positions step(std::string_view name, const Positions& from) const {
        if (repeat == Repeat::Once)
            return stepOnce(name, from);
        // Zero occurrences leave the starting positions reachable; OneOrMore must earn them. From
        // position 0 in "AAB", A* reaches 0, 1 and 2, while A+ reaches only 1 and 2.
        Positions reached = repeat == Repeat::ZeroOrMore ? from : Positions(from.size(), false);
        Positions frontier = from;
        while (!empty(frontier)) {
            Positions next = stepOnce(name, frontier);
            frontier.assign(from.size(), false);
            for (std::size_t i = 0; i < next.size(); ++i)
                if (next[i] && !reached[i]) {
                    reached[i] = true;
                    frontier[i] = true;
                }
        }
        return reached;
    }
};

namespace {

using Node = ResourceExpression::Node;

// Groups nest at most this deep: parsing and matching recurse once a level,
// and a caller's expression must not be able to exhaust the stack.
constexpr int kMaxNesting = 64;

// Each level of precedence has its own method: '|' binds loosest, then sequence, then a repeat
// mark on a single atom, so AB* repeats only B. pos_ only moves forward, and an empty result
// abandons the whole parse.
class Parser {
public:
    explicit Parser(std::string_view expr) : expr_(expr) {}

    std::optional<Node> parseAll() {
        auto root = parseAlternatives();
        // parseAlternatives() also stops at a ')' that no group opened, so "A)" leaves input over
        // and is refused here.
        if (!root || pos_ != expr_.size())
            return std::nullopt;
        return root;
    }

private:
    bool atEnd() const { return pos_ >= expr_.size(); }
    char peek() const { return expr_[pos_]; }

    std::optional<Node> parseAlternatives() {
        Node node;
        node.kind = Node::Kind::Alternatives;
        for (;;) {
            auto sequence = parseSequence();
            if (!sequence)
                return std::nullopt;
            node.alternatives.push_back(std::move(*sequence));
            if (atEnd() || peek() != '|')
                return node;
            ++pos_;
        }
    }

    // A non-empty run of pieces up to '|', ')' or the end.
    std::optional<std::vector<Node>> parseSequence() {
        std::vector<Node> sequence;
        while (!atEnd() && peek() != '|' && peek() != ')') {
            auto atom = parseAtom();
            if (!atom)
                return std::nullopt;
            // One repeat mark is taken per atom. In "A**" the second '*' goes to parseAtom(),
            // which refuses it.
            if (!atEnd() && (peek() == '*' || peek() == '+')) {
                atom->repeat = peek() == '*' ? Node::Repeat::ZeroOrMore : Node::Repeat::OneOrMore;
                ++pos_;
            }
            sequence.push_back(std::move(*atom));
        }
        // Refuses "()", "A|" and the empty expression.
        if (sequence.empty())
            return std::nullopt;
        return sequence;
    }

    std::optional<Node> parseAtom() {
        Node node;
        // The caller must have checked that a character is left.
        const char c = expr_[pos_++];
        switch (c) {
        case '?': node.kind = Node::Kind::Any; return node;
        case '*':
        case '+':
        case ']':
        case '{':
        case '}': return std::nullopt;
        case '\\':
            if (atEnd())
                return std::nullopt;
            node.literal = expr_[pos_++];
            return node;
        case '[': return parseClass();
        case '(': {
            // Counts the groups now open, not all groups seen: 64 nested levels pass and the 65th
            // fails, while groups side by side do not add up.
            if (++depth_ > kMaxNesting)
                return std::nullopt;
            auto inner = parseAlternatives();
            --depth_;
            if (!inner || atEnd() || peek() != ')')
                return std::nullopt;
            ++pos_;
            return inner;
        }
        default: node.literal = c; return node;
        }
    }

    // After '[': a list of characters and ranges up to ']'.
    std::optional<Node> parseClass() {
        Node node;
        node.kind = Node::Kind::Class;
        if (!atEnd() && peek() == '^') {
            node.negated = true;
            ++pos_;
        }
        while (!atEnd() && peek() != ']') {
            auto low = classChar();
            if (!low)
                return std::nullopt;
            char high = *low;
            // A '-' forms a range only when something other than ']' follows: [0-9] is one range,
            // but [a-] is the two characters 'a' and '-'.
            if (pos_ + 1 < expr_.size() && peek() == '-' && expr_[pos_ + 1] != ']') {
                ++pos_;
                auto h = classChar();
                // A reversed range such as [9-0] is an error rather than an empty range.
                if (!h || *h < *low)
                    return std::nullopt;
                high = *h;
            }
            node.ranges.push_back({*low, high});
        }
        // Refuses an unclosed class as well as "[]" and "[^]"; a ']' inside a class has to be
        // escaped.
        if (atEnd() || node.ranges.empty())
            return std::nullopt;
        ++pos_;
        return node;
    }

    std::optional<char> classChar() {
        // Both calls in parseClass() first make sure that a character is left. An escaped one
        // loses its special meaning, so [\^] holds just '^'.
        char c = expr_[pos_++];
        if (c != '\\')
            return c;
        if (atEnd())
            return std::nullopt;
        return expr_[pos_++];
    }

    std::string_view expr_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

} // namespace

ResourceExpression::ResourceExpression(std::unique_ptr<Node> root) : root_(std::move(root)) {}
// Defaulted here, after the definition of Node, because unique_ptr needs the complete type to
// delete the tree.
ResourceExpression::ResourceExpression(ResourceExpression&&) noexcept = default;
ResourceExpression& ResourceExpression::operator=(ResourceExpression&&) noexcept = default;
ResourceExpression::~ResourceExpression() = default;

std::optional<ResourceExpression> ResourceExpression::compile(std::string_view expr) {
    auto root = Parser(expr).parseAll();
    if (!root)
        return std::nullopt;
    return ResourceExpression(std::make_unique<Node>(std::move(*root)));
}

bool ResourceExpression::matches(std::string_view name) const {
    // Index i means that the first i characters are consumed, hence one slot more than the name
    // has characters. For an empty name the start is also the end, so A* matches it. A moved-from
    // expression has no tree and must not be matched.
    Positions start(name.size() + 1, false);
    start[0] = true;
    return root_->step(name, start)[name.size()];
}

} // namespace tk6v::visa
