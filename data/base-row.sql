-- The settings row of a new configuration database, run after qxmain.sql.
-- productver encodes 3.1.11 as major*10000 + minor*100 + patch (3.0.0 is 30000).
INSERT INTO base (softver, productver) VALUES ('3.0.13', 30111);
