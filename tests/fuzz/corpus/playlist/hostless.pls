[playlist]
File1=http://:18765/x
File2=http://radio.test/a
