/*
 * Keeps route patterns in a tree with one level per path segment and looks request paths up in it.
 * Registration walks or grows the tree, then stores the route's index in the node where the
 * pattern ends. Matching splits the path the same way and searches depth first, collecting
 * parameters as it goes. Routes are held by pointer, so a matched Route stays put while the table
 * grows.
 */
#include "http/router.hpp"

#include <stdexcept>

namespace zenvaro::http {

// Both indices point into routes_, which is only appended to, so they stay valid; -1 means none.
struct Router::Node {
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> literals;
  std::string param_name;
  std::unique_ptr<Node> param;
  int route = -1;     // route ending here
  int wildcard = -1;  // route whose "*rest" starts here
};

namespace {

// "/a/" gives "a" and "", and "/" gives one empty segment. A path without a leading slash gives no
// segments, which match() takes as no match. The views point into `path`, and walk() relies on
// that.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> segs;
  if (path.empty() || path.front() != '/') return segs;
  path.remove_prefix(1);
  for (;;) {
    auto slash = path.find('/');
    segs.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segs;
}

}  // namespace

// A handler registered for HEAD itself wins over the GET fallback.
const Handler* Route::find(bhttp::verb method) const {
  for (const auto& [m, h] : methods)
    if (m == method) return &h;
  if (method == bhttp::verb::head) return find(bhttp::verb::get);
  return nullptr;
}

// These members are defined here because destroying the root needs the complete Node type.
Router::Router() : root_(std::make_unique<Node>()) {}
Router::~Router() = default;
Router::Router(Router&&) noexcept = default;
Router& Router::operator=(Router&&) noexcept = default;

Router::RouteRef Router::route(std::string_view pattern) {
  if (pattern.empty() || pattern.front() != '/') throw std::logic_error("route must start with '/': " + std::string(pattern));
  auto segs = split(pattern);
  Node* node = root_.get();
  std::string wildcard;
  for (std::size_t k = 0; k < segs.size(); ++k) {
    std::string_view seg = segs[k];
    if (!seg.empty() && seg.front() == '*') {
      if (k + 1 != segs.size()) throw std::logic_error("catch-all must be last: " + std::string(pattern));
      wildcard = std::string(seg.substr(1));
      break;
    }
    if (!seg.empty() && seg.front() == ':') {
      std::string name(seg.substr(1));
      if (name.empty()) throw std::logic_error("unnamed parameter: " + std::string(pattern));
      if (!node->param) {
        node->param = std::make_unique<Node>();
        node->param_name = name;
      } else if (node->param_name != name) {
        // A node has a single parameter child, so "/u/:id" and "/u/:name/x" cannot coexist.
        throw std::logic_error("conflicting parameter names in " + std::string(pattern));
      }
      node = node->param.get();
      continue;
    }
    Node* next = nullptr;
    for (auto& [lit, child] : node->literals)
      if (lit == seg) next = child.get();
    if (!next) {
      node->literals.emplace_back(std::string(seg), std::make_unique<Node>());
      next = node->literals.back().second.get();
    }
    node = next;
  }
  int& slot = wildcard.empty() ? node->route : node->wildcard;
  if (slot < 0) {
    auto r = std::make_unique<Route>();
    r->pattern = std::string(pattern);
    r->wildcard = wildcard;
    routes_.push_back(std::move(r));
    slot = static_cast<int>(routes_.size() - 1);
  } else if (routes_[static_cast<std::size_t>(slot)]->pattern != pattern) {
    throw std::logic_error("routes clash: " + std::string(pattern) + " and " + routes_[static_cast<std::size_t>(slot)]->pattern);
  }
  return RouteRef(this, static_cast<std::size_t>(slot));
}

// The reference holds the router's address and an index, so finish registering through it before
// moving the router.
Router::RouteRef& Router::RouteRef::add(bhttp::verb method, Handler h) {
  Route& r = *router_->routes_[index_];
  if (r.uploads) throw std::logic_error("route is served by the uploads service: " + r.pattern);
  for (auto& [m, existing] : r.methods)
    if (m == method) throw std::logic_error("method registered twice on " + r.pattern);
  r.methods.emplace_back(method, std::move(h));
  std::string name(bhttp::to_string(method));
  if (!r.allow.empty()) r.allow += ',';
  r.allow += name;
  // find() answers HEAD through GET, so Allow lists both.
  if (method == bhttp::verb::get) r.allow += ",HEAD";
  return *this;
}

// The check here and the one in add() keep a route from having both handlers and the uploads flag,
// whichever comes first.
void Router::uploads(std::string_view pattern) {
  auto ref = route(pattern);
  Route& r = *routes_[ref.index_];
  if (!r.methods.empty()) throw std::logic_error("uploads route already has handlers: " + r.pattern);
  r.uploads = true;
  r.allow = "GET,HEAD";
}

// Tries to match the segments from k on below `node`, backing out of dead ends: with "/a/b/d" and
// "/a/:x/c", the path "/a/b/c" fails under literal "b" and then matches with x = "b".
bool Router::walk(const Node* node, const std::vector<std::string_view>& segs, std::size_t k, std::string_view path,
                  Match& m) const {
  if (k == segs.size()) {
    // A wildcard at this node is not tried, since no segment is left for it.
    if (node->route < 0) return false;
    m.route = routes_[static_cast<std::size_t>(node->route)].get();
    return true;
  }
  // Literal children before the parameter child.
  for (const auto& [lit, child] : node->literals)
    if (lit == segs[k] && walk(child.get(), segs, k + 1, path, m)) return true;
  if (node->param && !segs[k].empty()) {
    m.params.emplace_back(node->param_name, segs[k]);
    if (walk(node->param.get(), segs, k + 1, path, m)) return true;
    // Drops the failed branch's parameter so that it does not show up in a later match.
    m.params.pop_back();
  }
  if (node->wildcard >= 0) {
    // The rest of the path from this segment on; it must not be empty.
    auto offset = static_cast<std::size_t>(segs[k].data() - path.data());
    std::string_view rest = path.substr(offset);
    if (!rest.empty()) {
      const Route* r = routes_[static_cast<std::size_t>(node->wildcard)].get();
      m.params.emplace_back(r->wildcard, rest);
      m.route = r;
      return true;
    }
  }
  return false;
}

// The parameter names view strings owned by the router and the values view `path`, so both must
// outlive the match.
std::optional<Router::Match> Router::match(std::string_view path) const {
  auto segs = split(path);
  if (segs.empty()) return std::nullopt;
  Match m;
  if (!walk(root_.get(), segs, 0, path, m)) return std::nullopt;
  return m;
}

}  // namespace zenvaro::http
