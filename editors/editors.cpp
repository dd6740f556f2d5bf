void wh_editors_anchor() {}
