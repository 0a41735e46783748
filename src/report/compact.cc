/*
 * Prints a record's short form according to its kind; a FILL_ERROR record matches no branch and
 * prints nothing.
 */
#include "report/best_report.h"
#include "report/report.h"

void render_compact(const FillRecord& record, std::FILE* out) {
  if (record.kind == FILL_PLAN)
    print_plan_lines(record.plan, record.conditions, out);
  if (record.kind == FILL_TOPOFF)
    print_topoff_line(record.topoff, record.conditions, out);
  if (record.kind == FILL_BEST) render_best_compact(record.best, out);
}
