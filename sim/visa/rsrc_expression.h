#pragma once
// The regular expressions of a resource search: '?' one character, '*' and '+'
// zero-or-more and one-or-more of what precedes, '[...]' and '[^...]' character
// classes with ranges, '(...)' groups, '|' alternatives and '\' for a literal.
// Matching is case-insensitive and covers the whole resource name.

#include <memory>
#include <optional>
#include <string_view>

namespace tk6v::visa {

class ResourceExpression {
public:
    // The compiled expression, or nothing when expr is malformed.
    static std::optional<ResourceExpression> compile(std::string_view expr);

    bool matches(std::string_view name) const;

    ResourceExpression(ResourceExpression&&) noexcept;
    ResourceExpression& operator=(ResourceExpression&&) noexcept;
    ~ResourceExpression();

    struct Node;

private:
    explicit ResourceExpression(std::unique_ptr<Node> root);
    std::unique_ptr<Node> root_;
};

} // namespace tk6v::visa
