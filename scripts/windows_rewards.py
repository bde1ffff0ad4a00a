"""Seeds the reference services' database (named first) with the reward
list that the library fetches at start-up: two winners, a count of 7."""
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("DELETE FROM rewards")
db.executemany("INSERT INTO rewards(position, nickname, meal) VALUES(?, ?, ?)",
               [(0, "Ann", "VIP 1 month"), (1, "\u674e\u96f7", "VIP 12 months")])
db.execute("INSERT OR REPLACE INTO reward_count(id, vip_count) VALUES(1, 7)")
db.commit()
