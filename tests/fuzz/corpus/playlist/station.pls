[playlist]
NumberOfEntries=2
File1=http://a.test:8000/live
Title1=Radio
Length1=-1
File2=https://b.test/x
Version=2
