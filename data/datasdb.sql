-- Wordharvest article database data.sdb: the table of collected articles.
-- The program carries this script and runs it on data.sdb at every start, so a file made
-- before an index existed gets it and keeps its rows: every statement says IF NOT EXISTS.
-- id grows with every insert and is never reused (paging and the work query go by
-- id). Booleans are stored as the integers 0 and 1 because the queries compare them
-- with the literals 0 and 1. posttime holds local time as yyyy-MM-dd HH:mm:ss text,
-- which the SQLite date functions read.
-- Every index implicitly ends in the row id, so an equality match on its columns
-- also yields the rows in id order without a sort. The indexes serve: the work query
-- of a plan and the deletes by plan (planid, actionflag), the article lists filtered
-- by plan and the deletes of the published or unpublished rows of a plan (planid,
-- postflag), the article lists, their counts and the batch clearing (postflag), the
-- work query without a current plan (actionflag), and the duplicate tests across all
-- plans or within one (hashlink or hashtitle, then planid).
-- Keep this file free of semicolons except as statement ends: the script runner
-- splits statements on them.

CREATE TABLE IF NOT EXISTS list (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  planid INTEGER,
  cid INTEGER,
  listlink TEXT,
  title TEXT,
  hashtitle INTEGER DEFAULT 0,
  link TEXT,
  hashlink INTEGER DEFAULT 0,
  litpic TEXT,
  paras TEXT,
  chkflag BOOLEAN DEFAULT 0,
  actionflag BOOLEAN DEFAULT 0,
  posttime DATETIME,
  postflag BOOLEAN DEFAULT 0,
  errflag INTEGER DEFAULT 0
);

CREATE INDEX IF NOT EXISTS list_plan_action ON list (planid, actionflag);
CREATE INDEX IF NOT EXISTS list_plan_post ON list (planid, postflag);
CREATE INDEX IF NOT EXISTS list_post ON list (postflag);
CREATE INDEX IF NOT EXISTS list_action ON list (actionflag);
CREATE INDEX IF NOT EXISTS list_hashlink ON list (hashlink, planid);
CREATE INDEX IF NOT EXISTS list_hashtitle ON list (hashtitle, planid);
