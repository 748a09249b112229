// setups: stored AI trade setups, their reports, and on-demand generation,
// which spends one of the user's monthly AI prompts.
#include "app/errors.h"
#include "app/input.h"
#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "cmd/values.h"
#include "platform/core/strings.h"

namespace tv::cmd {
namespace {

// Builds the setups command with three leaves: list reads stored setups page by page, report reads
// one by id, and generate asks the service for a new one. Each leaf's options live in a shared
// struct that the flags fill and the run callback reads. The Run functions check their input
// before asking for a client, so a bad value is reported first. Generate also needs --yes unless
// it is a dry run, and its safety record states the same rule for readers of the catalogue.
struct SetupsListOptions {
  std::string symbols, from, to, interval, direction, confidence, createdBy, generatedVia;
  pagingFlags paging;
};

Error RunSetupsList(cli::Command& c, const SetupsListOptions& o) {
  http::Query query;
  // Texts travel as typed; --symbols is one parameter, commas included.
  const std::pair<const char*, const std::string*> texts[] = {
      {"symbols", &o.symbols},        {"createdBy", &o.createdBy},          {"generatedVia", &o.generatedVia},
      {"timeInterval", &o.interval}, {"tradingDirection", &o.direction}, {"confidence", &o.confidence},
  };
  // Empty texts are left out of the query instead of being sent as blank parameters. With no flags
  // given, only createdBy=TERVANO remains of these six, because that flag has a default.
  for (const auto& [name, value] : texts) {
    if (!value->empty()) query[name] = {*value};
  }
  // The third element is the endOfDay argument: false for the lower bound, true for the upper one.
  const std::tuple<const char*, const std::string*, bool> dates[] = {{"from", &o.from, false}, {"to", &o.to, true}};
  for (const auto& [name, value, endOfDay] : dates) {
    // An unreadable date ends the command here, before the --generated-via rule is looked at.
    auto normalized = app::NormalizeTimeInput(*value, endOfDay);
    if (!normalized) return normalized.error();
    if (!normalized->empty()) query[name] = {*normalized};
  }
  // The comparison is exact, so "me" does not pass. Since --created-by defaults to TERVANO,
  // --generated-via GUI on its own is refused too; it needs --created-by ME beside it.
  if (!o.generatedVia.empty() && o.createdBy != "ME") return NewError("--generated-via requires --created-by ME");
  auto client = clientFor(c);
  if (!client) return client.error();
  // Each page's parameters go into a copy of the query.
  return handlePaged(c, o.paging, [&](const tervano::Paging& p) {
    // The copy keeps the shared filters unchanged from one page to the next.
    http::Query q = query;
    return client->Setups(c.context(), p, q);
  });
}

std::unique_ptr<cli::Command> newSetupsListCommand() {
  auto cmd = std::make_unique<cli::Command>("list", "Read stored setups (defaults to the newest matching UTC day)");
  auto o = std::make_shared<SetupsListOptions>();
  auto& f = cmd->Flags();
  f.String(&o->symbols, "symbols", "", "", "Comma-separated symbols");
  f.String(&o->from, "from", "", "", "Earliest setup creation date/time");
  f.String(&o->to, "to", "", "", "Latest setup creation date/time");
  f.String(&o->interval, "interval", "", "", "Candle interval");
  f.String(&o->direction, "direction", "", "", "LONG, SHORT or NONE");
  f.String(&o->confidence, "confidence", "", "", "LOW, MEDIUM or HIGH");
  // RunSetupsList relies on this default when it checks --generated-via; changing it changes which
  // setups a bare list asks for.
  f.String(&o->createdBy, "created-by", "", "TERVANO", "TERVANO or ME");
  f.String(&o->generatedVia, "generated-via", "", "", "GUI or REST for your own setups");
  o->paging.Bind(*cmd);
  values::Complete(*cmd, "interval", values::kIntervals);
  values::Complete(*cmd, "direction", values::kSetupDirections);
  values::Complete(*cmd, "confidence", values::kConfidence);
  values::Complete(*cmd, "created-by", values::kCreatedBy);
  values::Complete(*cmd, "generated-via", values::kGeneratedVia);
  markRemoteQuery(*cmd, tervano::endpoints::kSetups);
  cmd->run = [o](cli::Command& c) { return RunSetupsList(c, *o); };
  return cmd;
}

struct SetupsReportOptions {
  // Zero means no id was given, and it fails the positive check in RunSetupsReport.
  int64_t id = 0;
};

// The id is checked before a client is asked for.
Error RunSetupsReport(cli::Command& c, const SetupsReportOptions& o) {
  // Zero and negative ids stop here, so neither 0 nor -3 leads to a request.
  if (o.id <= 0) return NewError("--id must be a positive setup ID");
  auto client = clientFor(c);
  if (!client) return client.error();
  return handleResult(c, client->SetupReport(c.context(), o.id));
}

std::unique_ptr<cli::Command> newSetupsReportCommand() {
  auto cmd = std::make_unique<cli::Command>("report", "Read a Markdown report or pending status (one API credit)");
  auto o = std::make_shared<SetupsReportOptions>();
  cmd->Flags().Int64(&o->id, "id", "", 0, "Setup ID from list or generate");
  (void)cmd->MarkFlagRequired("id");
  markRemoteQuery(*cmd, tervano::endpoints::kSetupReport);
  cmd->run = [o](cli::Command& c) { return RunSetupsReport(c, *o); };
  return cmd;
}

// A JSON value as a person reads it: texts bare, numbers exactly as the
// service wrote them.
std::string PlainText(const json::Value* v) {
  // A missing member and a JSON null print alike, so callers can pass the result of find() without
  // checking it.
  if (!v || v->is_null()) return "<nil>";
  if (v->is_string()) return v->as_string();
  if (v->is_number()) return v->NumberText();
  if (v->is_bool()) return v->as_bool() ? "true" : "false";
  // Objects and arrays have no bare form and are printed as JSON.
  return mustJSON(*v);
}

struct SetupsGenerateOptions {
  std::string symbol, interval;
  bool yes = false;
};

Error RunSetupsGenerate(cli::Command& c, const SetupsGenerateOptions& o) {
  // The test trims the text, so a symbol made only of spaces is refused as well.
  if (TrimSpace(o.symbol).empty()) return NewError("--symbol is required");
  auto factory = factoryFor(c);
  if (!factory) return factory.error();
  // A dry run needs no consent. Otherwise the command stops before a client exists, so nothing can
  // be spent without --yes.
  if (!o.yes && !(*factory)->Options.DryRun) {
    return MakeError<app::ConfirmationRequiredError>(
        "tv setups generate", std::vector<std::string>{"--yes"},
        "generation consumes one monthly AI prompt, including reused results. Confirm with --yes");
  }
  auto client = (*factory)->NewClient();
  if (!client) return client.error();
  auto setup = client->GenerateSetup(c.context(), o.symbol, o.interval);
  // The status is read here because the value is moved away in the return below; a failed call
  // skips the hint and goes straight to handleResult.
  if (setup.ok()) {
    const json::Value* status = setup->find("status");
    if (status && status->is_string() && status->as_string() == "PENDING") {
      // The hint goes to the error stream so that standard output holds just the result. With id
      // 42 it suggests tv setups report --id 42.
      c.ErrOut() << "Pending. Check with tv setups report --id " << PlainText(setup->find("id"))
                 << " (one API credit).\n";
    }
  }
  return handleResult(c, std::move(setup));
}

std::unique_ptr<cli::Command> newSetupsGenerateCommand() {
  auto cmd =
      std::make_unique<cli::Command>("generate", "Generate a setup (one monthly AI prompt, including reused results)");
  auto o = std::make_shared<SetupsGenerateOptions>();
  cmd->Flags().String(&o->symbol, "symbol", "", "", "Supported coin symbol");
  cmd->Flags().String(&o->interval, "interval", "", "DAILY", "Candle interval");
  cmd->Flags().Bool(&o->yes, "yes", "", false, "Confirm use of one monthly AI prompt");
  (void)cmd->MarkFlagRequired("symbol");
  values::Complete(*cmd, "interval", values::kIntervals);
  // markRemoteQuery would store a plain query record, so the endpoint and the safety record are
  // set separately here.
  annotateEndpoint(*cmd, tervano::endpoints::kGenerateSetup.method, tervano::endpoints::kGenerateSetup.path);
  safetyMeta meta;
  meta.OperationType = OperationType::RemoteWrite;
  meta.MutatesRemoteState = true;
  meta.DryRunSupported = true;
  // These fields only describe the rule; the refusal itself is in RunSetupsGenerate, which names
  // --yes again, so change both together.
  meta.ConfirmationRequired = true;
  meta.ConfirmationFlags = {"--yes"};
  meta.ConfirmationExitCode = 5;
  annotateSafety(*cmd, meta);
  cmd->run = [o](cli::Command& c) { return RunSetupsGenerate(c, *o); };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newSetupsCommand() {
  auto cmd = std::make_unique<cli::Command>("setups", "Stored and generated AI trade setups for supported coins");
  cmd->AddCommand(newSetupsListCommand());
  cmd->AddCommand(newSetupsReportCommand());
  cmd->AddCommand(newSetupsGenerateCommand());
  return cmd;
}

}  // namespace tv::cmd
