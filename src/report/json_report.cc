#include <cmath>

#include "report/best_report.h"
#include "report/json.h"
#include "report/report.h"

namespace {

const char* code_name(ErrorCode code) {
  switch (code) {
    case ERROR_SYNTAX:
      return "syntax";
    case ERROR_RANGE:
      return "range";
    case ERROR_UNREACHABLE:
      return "unreachable";
    case ERROR_MODEL:
      return "model";
    case ERROR_OPTION:
      return "option";
    case ERROR_SUPPLY:
      return "supply";
  }
  return "syntax";
}

// Percentages to one decimal, as an analyser shows them.
void mix_members(JsonWriter* w, double o2, double he) {
  json_fixed(w, "o2", o2 * 100, 1);
  json_fixed(w, "he", he * 100, 1);
}

void mix(JsonWriter* w, const char* key, double o2, double he) {
  json_begin_object(w, key);
  mix_members(w, o2, he);
  json_end_object(w);
}

void mix_at(JsonWriter* w, const char* key, GasMix m) {
  json_begin_object(w, key);
  mix_members(w, m.o2, m.he);
  json_number(w, "pressure", m.pressure);
  json_end_object(w);
}

void conditions(JsonWriter* w, Conditions c) {
  json_string(w, "model", c.real ? "gerg-2008" : "ideal");
  json_string(w, "unit", c.psi ? "psi" : "bar");
  if (c.real) {
    json_number(w, "temperature", c.temperature);
  } else {
    json_null(w, "temperature");
  }
  if (c.hot) {
    json_number(w, "fill_temperature", c.fill_temperature);
  } else {
    json_null(w, "fill_temperature");
  }
  mix(w, "top_gas", c.top.o2, c.top.he);
}

// Each step's name, as "steps" and "banks" give it.
constexpr const char* STEP_NAMES[] = {"helium", "oxygen", "top"};

// Free gas is litres, or cubic feet with psi.
const char* gas_unit(Conditions c) { return c.psi ? "cf" : "l"; }

// How the banks delivered step i: each bank cylinder opened, the booster,
// and what was short.
void supply(JsonWriter* w, const FillRecord& r, int i) {
  if (r.quantities.bank_count[i] == 0) return;
  const StepSupply& s = r.supply[i];
  json_begin_array(w, "supply");
  for (int k = 0; k < s.stop_count; ++k) {
    const SupplyStop& stop = s.stop[k];
    json_begin_object(w, nullptr);
    json_number(w, "bank", stop.bank);
    json_number(w, "from", stop.from);
    json_number(w, "to", stop.to);
    json_number(w, "reading", stop.reading);
    json_end_object(w);
  }
  json_end_array(w);
  if (s.boosted) {
    json_begin_object(w, "boost");
    json_number(w, "from", s.boost_from);
    json_number(w, "to", s.boost_to);
    json_number(w, "gas", s.boost_gas);
    json_end_object(w);
  }
  if (s.short_gas > 0) json_number(w, "short", s.short_gas);
}

// The free gas, the cost and the banks as the fill leaves them.
void quantities(JsonWriter* w, const FillRecord& r) {
  const Quantities& q = r.quantities;
  if (!q.has_volume) return;
  json_number(w, "volume", q.litres);
  json_begin_object(w, "gas");
  json_number(w, "helium", r.gas.he);
  json_number(w, "oxygen", r.gas.o2);
  json_number(w, "top", r.gas.top);
  json_string(w, "unit", gas_unit(r.conditions));
  json_end_object(w);
  if (q.has_prices) {
    json_begin_object(w, "cost");
    json_number(w, "helium", r.cost.he);
    json_number(w, "oxygen", r.cost.o2);
    json_number(w, "top", r.cost.top);
    json_number(w, "total", r.cost.total);
    json_end_object(w);
  }
  if (!has_banks(q)) return;
  json_begin_object(w, "banks");
  for (int i = 0; i < STEP_GASES; ++i) {
    if (q.bank_count[i] == 0) continue;
    json_begin_array(w, STEP_NAMES[i]);
    for (int k = 0; k < q.bank_count[i]; ++k)
      json_number(w, nullptr, q.bank[i][k].reading);
    json_end_array(w);
  }
  json_end_object(w);
  // Present with every bank, so that a script reads false rather than
  // nothing: true when a bank left some step short.
  json_bool(w, "short", has_warning(r, WARNING_SHORT));
}

// The safety notes, always present: a reader finds [] when there is none.
void warnings(JsonWriter* w, const FillRecord& r) {
  json_begin_array(w, "warnings");
  for (int i = 0; i < r.warning_count; ++i) {
    char text[WARNING_SIZE];
    describe_warning(r, r.warning[i], text, sizeof text);
    json_begin_object(w, nullptr);
    json_string(w, "code", warning_code_name(r.warning[i].code));
    json_string(w, "message", text);
    json_end_object(w);
  }
  json_end_array(w);
}

void step(JsonWriter* w, const FillRecord& r, int i) {
  bool stick = r.conditions.method != METHOD_PARTIAL;
  const FillStep& s = r.step[i];
  json_begin_object(w, nullptr);
  json_string(w, "step", stick && i == STEP_TOP ? "compressor" : STEP_NAMES[i]);
  json_number(w, "add", s.add);
  json_number(w, "reading", s.reading);
  if (r.conditions.hot) json_number(w, "hot_reading", s.hot_reading);
  if (s.has_mix) {
    mix(w, "mix", s.o2, s.he);
  } else {
    json_null(w, "mix");
  }
  supply(w, r, i);
  json_end_object(w);
}

// A stick's intake and the analyser's oxygen to open each gas to (null
// for a gas that does not flow), in percent to a tenth.
void intake(JsonWriter* w, const StickPlan& p) {
  mix(w, "intake", p.intake.o2, p.intake.he);
  json_begin_object(w, "setpoints");
  json_fixed(w, "helium", p.he_setpoint * 100, 1);
  json_fixed(w, "oxygen", p.o2_setpoint * 100, 1);
  json_end_object(w);
}

// The figures of the result for its label: the MODs, and at the one for
// ppO2 1.4 its END (oxygen narcotic) and density in g/L at 20 C; null
// without oxygen.
void label(JsonWriter* w, const FillRecord& r) {
  json_begin_object(w, "mod");
  json_number(w, "1.4", r.mod_14);
  json_number(w, "1.6", r.mod_16);
  json_string(w, "unit", r.conditions.psi ? "ft" : "m");
  json_end_object(w);
  if (std::isnan(r.mod_14)) {
    json_null(w, "end");
    json_null(w, "density");
  } else {
    json_fixed(w, "end", r.end_14, 1);
    json_fixed(w, "density", r.density_14, 2);
  }
}

void plan(JsonWriter* w, const FillRecord& r) {
  Method method = r.conditions.method;
  if (method != METHOD_PARTIAL) {
    json_string(w, "method", method == METHOD_STICK ? "stick" : "stick-nitrox");
    json_number(w, "stick_max", r.conditions.stick_max * 100);
  }
  mix_at(w, "target", r.target);
  mix_at(w, "start", r.start);
  if (method != METHOD_PARTIAL) intake(w, r.stick);
  json_begin_array(w, "steps");
  json_begin_object(w, nullptr);
  json_string(w, "step", "start");
  json_number(w, "reading", r.start_reading);
  json_number(w, "vent", r.vent);
  json_end_object(w);
  // A stick fill: the nitrox stick's helium, and the compressor; the
  // steps of a partial-pressure fill in the order filled.
  for (int k = 0; k < STEP_GASES; ++k) {
    int i = step_in_order(r.conditions, k);
    if (step_is_made(r.conditions, i)) step(w, r, i);
  }
  json_end_array(w);
  mix_at(w, "result", r.result);
  if (!r.conditions.real) {
    if (r.has_real_result) {
      mix_at(w, "real_result", r.real_result);
    } else {
      json_null(w, "real_result");
    }
    if (method == METHOD_PARTIAL)
      json_bool(w, "fill_last_to_target", r.fill_last_to_target);
  }
  label(w, r);
  warnings(w, r);
  quantities(w, r);
}

void topoff(JsonWriter* w, const FillRecord& r) {
  mix_at(w, "start", r.start);
  // The addition as a plan's step gives it: amount, reading, hot reading.
  const FillStep& s = r.step[STEP_TOP];
  json_number(w, "add", s.add);
  json_number(w, "pressure", s.reading);
  if (r.conditions.hot) json_number(w, "hot_reading", s.hot_reading);
  mix_at(w, "result", r.topoff_result);
  label(w, r);
  warnings(w, r);
  if (r.quantities.bank_count[STEP_TOP] > 0) {
    json_begin_object(w, "top_step");
    supply(w, r, STEP_TOP);
    json_end_object(w);
  }
  quantities(w, r);
}

void error(JsonWriter* w, const FillRecord& r, Words words) {
  char message[512];
  describe_refusal(r, words, message, sizeof message);
  json_string(w, "code", code_name(r.refusal.code));
  json_string(w, "message", message);
  if (r.refusal.code == ERROR_UNREACHABLE) {
    if (r.has_nearest) {
      mix_at(w, "nearest", r.nearest);
    } else {
      json_null(w, "nearest");
    }
  }
  // A start above the pressure to fill to: the pressure to bleed it to,
  // where the fill then plans.
  if (r.refusal.reason == REASON_START_ABOVE_TARGET) {
    json_begin_object(w, "offers");
    if (r.has_bleed) {
      json_number(w, "bleed_to", r.target.pressure);
    } else {
      json_null(w, "bleed_to");
    }
    json_end_object(w);
  }
  if (r.refusal.reason == REASON_NO_STANDARD_GAS)
    render_standard_json(w, r.best);
  if (r.refusal.code == ERROR_SUPPLY) {
    // The step the banks leave short, and what they make without a booster.
    const Shortfall& s = r.shortfall;
    json_string(w, "step", STEP_NAMES[s.step]);
    json_begin_object(w, "offers");
    if (s.has_pressure) {
      json_number(w, "pressure", s.pressure);
    } else {
      json_null(w, "pressure");
    }
    json_bool(w, "o2_first", s.o2_first);
    json_end_object(w);
  }
}

}  // namespace

void render_json(const FillRecord& r, Words words, std::FILE* out) {
  static constexpr const char* KINDS[] = {"plan", "topoff", "error", "best"};
  JsonWriter w = json_writer(out);
  json_begin_object(&w, nullptr);
  json_string(&w, "vorn", JSON_VERSION);
  json_string(&w, "kind", KINDS[r.kind]);
  if (r.kind == FILL_BEST) {
    render_best_json(&w, r.best);
  } else {
    conditions(&w, r.conditions);
  }
  if (r.kind == FILL_PLAN) plan(&w, r);
  if (r.kind == FILL_TOPOFF) topoff(&w, r);
  if (r.kind == FILL_ERROR) error(&w, r, words);
  if (r.log_id > 0) json_number(&w, "log_id", static_cast<double>(r.log_id));
  // Only a past fill says so: every other logged fill's object ends as it
  // always has.
  if (r.log_id > 0 && r.past_fill) json_bool(&w, "past_fill", true);
  json_end_object(&w);
}

void render_json_error(const char* code, const char* message, std::FILE* out) {
  JsonWriter w = json_writer(out);
  json_begin_object(&w, nullptr);
  json_string(&w, "vorn", JSON_VERSION);
  json_string(&w, "kind", "error");
  json_string(&w, "code", code);
  json_string(&w, "message", message);
  json_end_object(&w);
}
