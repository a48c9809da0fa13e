/*
 * Turns the results of the node checks into the doctor command's report and exit status. A run
 * gathers the facts once and judges them once, and the same list of results then gives both the
 * printed text and the status, so the two agree. doctorJson starts from facts that its caller
 * holds already, which spares asking launchd again.
 */
#include "cli/doctor.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "service/node_service.h"
#include "workflows/node_checks.h"

namespace cli {

namespace {

std::vector<workflows::CheckResult> checkNode(const platform::Environment& env) {
  service::NodeService service(env);
  return workflows::runNodeChecks(workflows::gatherNodeFacts(service, env));
}

bool allPassed(const std::vector<workflows::CheckResult>& results) {
  // One failure decides the answer; an empty list counts as passed.
  for (const workflows::CheckResult& result : results) {
    if (!result.passed) return false;
  }
  return true;
}

std::string asJson(const std::vector<workflows::CheckResult>& results) {
  nlohmann::json checks = nlohmann::json::array();
  for (const workflows::CheckResult& result : results) {
    // A list of pairs that each begin with a string becomes a JSON object. "action" is null for a
    // passed check, whatever text the result carries.
    checks.push_back(
        {{"name", result.name},
         {"passed", result.passed},
         {"found", result.found},
         {"action", result.passed ? nlohmann::json(nullptr) : nlohmann::json(result.action)}});
  }
  nlohmann::json report = {{"passed", allPassed(results)}, {"checks", checks}};
  // Paths that are not UTF-8 are written with replacement characters.
  return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string doctorJson(const workflows::NodeFacts& facts, bool& passed) {
  std::vector<workflows::CheckResult> results = workflows::runNodeChecks(facts);
  passed = allPassed(results);
  return asJson(results);
}

int runDoctor(bool json, const platform::Environment& env, Console& console) {
  std::vector<workflows::CheckResult> results = checkNode(env);
  if (json) {
    console.out << asJson(results);
  } else {
    for (const workflows::CheckResult& result : results) {
      console.out << (result.passed ? "passed " : "FAILED ") << result.name << ": " << result.found;
      if (!result.passed) console.out << " To do: " << result.action;
      console.out << "\n";
    }
  }
  return allPassed(results) ? 0 : 1;
}

}  // namespace cli
