/*
 * Parses the feed text into a JSON tree, then reads its members into an UpdateFeed through field
 * tables; the packages member becomes a map whose every value goes through the package table. A
 * fault from either step is wrapped under kFeedInvalid, so callers get one sentence with the
 * reader's own text as its cause.
 */
#include "shell/update_feed.hpp"

#include "util/json_record.hpp"

namespace zelku {
namespace {

constexpr json::TreeField<UpdatePackage> PACKAGE_FIELDS[] = {
    json::field<&UpdatePackage::url>("url"),
    json::field<&UpdatePackage::size>("size"),
    json::field<&UpdatePackage::signature>("signature"),
};

Result<UpdatePackage> read_package(const json::Value& value) {
  // Unknown members are skipped inside each package too, so package entries may carry members this
  // table does not name.
  return json::read_fields(value, "UpdatePackage", PACKAGE_FIELDS, json::UnknownMembers::skip);
}

// By platform key; a later member of the same key replaces the earlier one.
Result<std::map<std::string, UpdatePackage>> read_packages(const json::Value& value) {
  return json::read_map_of<UpdatePackage>(value, read_package);
}

constexpr json::TreeField<UpdateFeed> FEED_FIELDS[] = {
    json::field<&UpdateFeed::version>("version"),
    json::optional_field<&UpdateFeed::notes>("notes"),
    json::field<&UpdateFeed::packages, read_packages>("packages"),
};

}  // namespace

Result<UpdateFeed> parse_update_feed(std::string_view document) {
  const auto invalid = [](const LauncherError& cause) {
    return LauncherError(std::string(kFeedInvalid), cause);
  };
  Result<json::Value> root = json::parse(document);
  if (!root) return invalid(root.error());
  Result<UpdateFeed> feed =
      json::read_fields(*root, "UpdateFeed", FEED_FIELDS, json::UnknownMembers::skip);
  if (!feed) return invalid(feed.error());
  return feed;
}

}  // namespace zelku
